// What the editor writes must be what the user typed, when it was typed,
// and still be there when the process dies right after "保存".
#include "tests/editor/EditorDriver.h"
#include "tests/support/NoteFile.h"
#include "tests/support/ScriptedPrompts.h"

#include "app/ProgramWindows.h"
#include "store/DateTimeValue.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// The first place where two long texts differ, for a readable failure.
::testing::AssertionResult sameText(const QString &actual, const QString &expected)
{
    // For example, "abcX" against "abcY" stops at i = 3 and prints up to 20 characters of each
    // text from there.
    if (actual == expected)
        return ::testing::AssertionSuccess();
    qsizetype i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i])
        ++i;
    return ::testing::AssertionFailure()
           << "lengths " << actual.size() << " and " << expected.size() << ", first difference at " << i
           << ": \"" << actual.mid(i, 20).toStdString() << "\" instead of \"" << expected.mid(i, 20).toStdString()
           << '"';
}

// A file, a prompt script and the windows built over them. `windows` and `ui` are created only
// after `fill` has run, so the window starts from the filled file. Members are destroyed in
// reverse order, so the driver and the windows go before the file.
struct Editor {
    NoteFile file;
    ScriptedPrompts prompts;
    std::unique_ptr<ProgramWindows> windows;
    std::unique_ptr<EditorDriver> ui;

    explicit Editor(const std::function<void(const NoteFile &)> &fill)
    {
        fill(file);
        windows = std::make_unique<ProgramWindows>();
        ui = std::make_unique<EditorDriver>(windows->mainWindow, windows->store);
        ui->show();
    }
};

}

// Saves a note and checks that its stored day count is a whole number of milliseconds and lies
// between the local times read just before and just after the save.
TEST(SavedNote, CarriesTheLocalTimeOfTheSaveToTheMillisecond)
{
    Editor editor([](const NoteFile &file) { file.addCategory("工作"); });
    editor.ui->pressNewNote();
    editor.ui->appendToTitle("计时");

    const QDateTime before = QDateTime::currentDateTime();
    editor.ui->pressSave();
    const QDateTime after = QDateTime::currentDateTime();

    EXPECT_EQ(editor.prompts.texts(), QStringList());
    const QVariant stored = editor.file.scalar("SELECT 日期 FROM 笔记 WHERE 标题='计时'");
    ASSERT_FALSE(stored.isNull());
    const double days = stored.toDouble();
    // A day count times 86,400,000 gives milliseconds; for example, 0.5 days is 43,200,000 ms, and
    // the result must be within 0.01 of a whole number.
    const double ms = days * 86400000.0;
    EXPECT_NEAR(ms, std::round(ms), 0.01) << "not a whole number of milliseconds";
    const QDateTime savedAt = DateTimeValue::toDateTime(days);
    EXPECT_LE(before, savedAt);
    EXPECT_LE(savedAt, after);
}

// Pastes more than 3 MB of UTF-8 into a new note, saves it, loads it and modifies its title,
// checking the text and its stored bytes after each step.
TEST(SavedNote, KeepsSeveralMegabytesOfAnyTextExactly)
{
    Editor editor([](const NoteFile &file) { file.addCategory("工作"); });
    QString content;
    // Numbered lines are added until the text reaches 2,300,000 UTF-16 units. Each line mixes
    // surrogate pairs, tabs, a no-break space, U+2028, quotes, %, _ and a backslash, and every
    // seventh line is followed by a blank line.
    for (int line = 0; content.size() < 2'300'000; ++line) {
        content += QStringLiteral("第%1行\t制表符\t表情😀👍🏽 生僻字𠀀𪚥 non\u00A0breaking\u2028separated é ß"
                                  " \"quotes\" 'single' % _ \\ end")
                       .arg(line);
        content += line % 7 == 0 ? QStringLiteral("\n\n") : QStringLiteral("\n");
    }
    ASSERT_GT(content.toUtf8().size(), 3'000'000);

    editor.ui->pressNewNote();
    editor.ui->appendToTitle("大笔记");
    // Pasted rather than typed, because typeInto sends one key and one commit per line.
    editor.ui->pasteContent(content);
    ASSERT_TRUE(sameText(editor.ui->contentText(), content)) << "the paste itself";
    editor.ui->pressSave();
    EXPECT_EQ(editor.prompts.texts(), QStringList());

    // The content and its stored bytes.
    const QString byTitle = NoteFile::onPostgresql()
                                ? "SELECT 内容, convert_to(内容, 'UTF8') FROM 笔记 WHERE 标题=?"
                                : "SELECT 内容, CAST(内容 AS BLOB) FROM 笔记 WHERE 标题=?";
    auto rows = editor.file.rows(byTitle, {"大笔记"});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(sameText(rows[0][0].toString(), content));
    // The stored bytes must be exactly the UTF-8 encoding of the pasted text, not just text that
    // compares equal after conversion.
    EXPECT_TRUE(rows[0][1].toByteArray() == content.toUtf8()) << "stored bytes differ";

    // A click on the title loads the note back into the content box.
    editor.ui->clickTitle("大笔记");
    EXPECT_TRUE(sameText(editor.ui->contentText(), content)) << "loaded back";

    // Modifying only the title writes the content back untouched.
    editor.ui->appendToTitle("（二）");
    editor.ui->pressModify();
    EXPECT_EQ(editor.prompts.texts(), QStringList());
    rows = editor.file.rows(byTitle, {"大笔记（二）"});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(sameText(rows[0][0].toString(), content)) << "after 修改";
    EXPECT_TRUE(rows[0][1].toByteArray() == content.toUtf8()) << "stored bytes differ after 修改";
}

// A child process saves a note and then dies. The note must be in the file afterwards, which
// checks that the save is complete by the time the save command returns.
TEST(SavedNote, IsInTheFileWhenTheProcessIsKilledRightAfterSave)
{
    NoteFile file;
    file.addCategory("工作");
    QProcess child;
    child.setWorkingDirectory(file.dir());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the child build its windows without a display.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The child gets the file's directory, a title and a content; its error output goes to this
    // test's output.
    child.start(QStringLiteral(SAVE_THEN_KILL), {file.dir(), "临终笔记", "最后一行\n真的最后"});
    ASSERT_TRUE(child.waitForFinished(120'000)) << "the child did not end";
    // A normal exit would mean the child did not die right after the save, so the test stops here.
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << "exit code " << child.exitCode();

    const auto rows = file.rows("SELECT 类别, 标题, 内容 FROM 笔记");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0], (QVariantList{"工作", "临终笔记", "最后一行\n真的最后"}));
}

namespace {

// The three ways the test answers the real delete dialog.
enum class Way { Enter, Escape, CloseBox };

// What the dialog showed, captured while it was open; `centreOffset` is the dialog's centre minus
// the centre of its screen's available area.
struct SeenQuestion {
    QString caption, text, defaultButton, escapeButton;
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::Question;
    QPoint centreOffset;
};

// Answers the delete question's real dialog once it is open, the way given.
void answerRealDialog(Way way, SeenQuestion &seen)
{
    // Polls every 10 ms for a visible modal message box. On the first hit it stops and deletes its
    // own timer, records the dialog, then answers it. `seen` is captured by reference, so it must
    // outlive the dialog.
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, way, &seen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        for (QAbstractButton *button : box->buttons())
            seen.buttons << button->text();
        // Sorted so the comparison does not depend on the button order.
        seen.buttons.sort();
        seen.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        seen.escapeButton = box->escapeButton() ? box->escapeButton()->text() : QString();
        seen.centreOffset = box->frameGeometry().center() - box->screen()->availableGeometry().center();
        switch (way) {
        case Way::Enter: QTest::keyClick(box, Qt::Key_Return); break;
        case Way::Escape: QTest::keyClick(box, Qt::Key_Escape); break;
        case Way::CloseBox: box->close(); break;
        }
    });
    poll->start(10);
}

}

// The dialog itself, as the user meets it: only Enter on its default button
// answers "&Yes".
TEST(DeleteQuestion, OnlyEnterOnTheDefaultButtonDeletes)
{
    NoteFile file;
    file.addCategory("工作");
    file.addNote("工作", "甲", "一");
    ProgramWindows windows;
    EditorDriver ui(windows.mainWindow, windows.store);
    ui.show();
    ui.clickTitle("甲");

    // The note survives Escape and the close box, so the same note is asked about each time; Enter
    // comes last because it deletes the note.
    for (Way way : {Way::Escape, Way::CloseBox, Way::Enter}) {
        SeenQuestion seen;
        answerRealDialog(way, seen);
        ui.pressDelete();
        EXPECT_EQ(seen.caption, "Quorvane");
        EXPECT_EQ(seen.text, "是否确实要删除该记录! ");
        EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
        EXPECT_EQ(seen.buttons, (QStringList{"&No", "&Yes"}));
        EXPECT_EQ(seen.defaultButton, "&Yes");
        EXPECT_EQ(seen.escapeButton, "&No");
        // A dialog is counted as centred if its centre is within 2 px of the screen centre.
        EXPECT_LE(seen.centreOffset.manhattanLength(), 2) << "not centred on the screen";
        const int left = file.scalar("SELECT count(*) FROM 笔记").toInt();
        // Only Enter leaves the file empty; the other two ways keep the one note.
        EXPECT_EQ(left, way == Way::Enter ? 0 : 1) << "answered with " << int(way);
    }
}

// Not a check: the picture of the editor with a note loaded, for a person
// to look at.
TEST(EditorScreenshot, WithANoteLoaded)
{
    // Saves the main window's image as editor.png in the file's directory; only the load's lack of
    // prompts and the save's success are checked.
    Editor editor([](const NoteFile &file) {
        file.addCategory("工作");
        file.addCategory("生活");
        file.addCategory("学习计划");
        file.addNote("工作", "项目周报：第三季度进度", "本周完成：\n1. 数据库迁移\n2. 界面中文化\n\n下周计划：整理用户反馈。");
        file.addNote("工作", "周会纪要", "讨论进度");
        file.addNote("生活", "购物清单", "牛奶\n面包");
    });
    editor.ui->clickTitle("项目周报：第三季度进度");
    EXPECT_EQ(editor.prompts.texts(), QStringList());
    EXPECT_TRUE(editor.windows->mainWindow.grab().save(QDir(editor.file.dir()).filePath("editor.png")));
}
