// A very large note, such as a pasted log of one long line, opens in the
// editor as any other: drawn the same, written back the same. Its long
// paragraph keeps its shaped glyphs, so that drawing the text cursor does
// not lay the whole paragraph out again; how long opening takes is
// measured by quorvane-bench large-note, not here.
#include "tests/editor/EditorDriver.h"
#include "tests/support/NoteFile.h"
#include "tests/support/ScriptedPrompts.h"

#include "app/LongParagraphLayout.h"
#include "app/ProgramWindows.h"

#include <QCoreApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

// Words and numbers without a line break, as a log whose lines were joined.
QString oneLongLine(qsizetype characters)
{
    QString text;
    for (int i = 0; text.size() < characters; ++i)
        text += QStringLiteral("请求 %1 处理完毕 status=200 耗时 %2ms; ").arg(i).arg(i % 997);
    return text;
}

struct LargeNote {
    NoteFile file;
    ScriptedPrompts prompts;
    std::unique_ptr<ProgramWindows> windows;
    std::unique_ptr<EditorDriver> ui;

    LargeNote(const QString &title, const QString &content)
    {
        file.addCategory("日志");
        file.addNote("日志", title, content);
        windows = std::make_unique<ProgramWindows>();
        ui = std::make_unique<EditorDriver>(windows->mainWindow, windows->store);
        ui->show();
        ui->clickTitle(title);
    }

    QPlainTextEdit *box(const char *name) { return windows->mainWindow.findChild<QPlainTextEdit *>(name); }
};

TEST(LargeNote, ItsLongParagraphsKeepTheirLayoutWhileTheCursorIsDrawn)
{
    const QString title = oneLongLine(100'000);
    const QString content = QStringLiteral("第一行\n") + oneLongLine(300'000) + QStringLiteral("\n末行");
    LargeNote note(title, content);
    ASSERT_EQ(note.prompts.texts(), QStringList());
    ASSERT_EQ(note.ui->contentText(), content);

    note.box("contentBox")->setFocus();
    note.box("contentBox")->moveCursor(QTextCursor::End);
    note.windows->mainWindow.repaint();

    for (const char *name : {"titleBox", "contentBox"}) {
        QTextDocument *document = note.box(name)->document();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            const bool longParagraph = block.length() > LongParagraphLayout::longParagraph;
            EXPECT_EQ(block.layout()->cacheEnabled(), longParagraph) << name << " paragraph " << block.blockNumber();
        }
    }
}

TEST(LargeNote, IsDrawnAsAPlainTextBoxDrawsIt)
{
    const QString content = oneLongLine(200'000) + QStringLiteral("\n第二行");
    LargeNote note(QStringLiteral("长日志"), content);
    QPlainTextEdit *box = note.box("contentBox");
    ASSERT_FALSE(box->hasFocus());

    // A box as Qt makes it, set up as the content box, over it in the same
    // window.
    QPlainTextEdit reference(box->parentWidget());
    reference.setFont(box->font());
    reference.setPalette(box->palette());
    reference.setFrameStyle(box->frameStyle());
    reference.setLineWrapMode(box->lineWrapMode());
    reference.setWordWrapMode(box->wordWrapMode());
    reference.setVerticalScrollBarPolicy(box->verticalScrollBarPolicy());
    reference.setHorizontalScrollBarPolicy(box->horizontalScrollBarPolicy());
    reference.setGeometry(box->geometry());
    reference.setPlainText(content);
    reference.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(reference.viewport()->size(), box->viewport()->size());

    const QImage drawn = box->viewport()->grab().toImage();
    drawn.save(QDir(note.file.dir()).filePath("large-note.png"));
    EXPECT_TRUE(drawn == reference.viewport()->grab().toImage());
}

TEST(LargeNote, EditedAtTheEndOfItsLongLineIsWrittenBackExactly)
{
    const QString content = oneLongLine(200'000);
    LargeNote note(QStringLiteral("长日志"), content);

    note.ui->appendToContent(QStringLiteral("（完）"));
    note.ui->pressModify();

    EXPECT_EQ(note.prompts.texts(), QStringList());
    const QList<QVariantList> rows = note.file.rows("SELECT CAST(内容 AS BLOB) FROM 笔记");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0][0].toByteArray() == (content + QStringLiteral("（完）")).toUtf8());
}

} // namespace
