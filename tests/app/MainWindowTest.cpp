// Start-up, the main view reload and shutdown of the real main window.
#include "tests/support/NoteFile.h"
#include "tests/support/ScriptedPrompts.h"

#include "app/CategoryTreeModel.h"
#include "app/ProgramWindows.h"
#include "app/StartupFailure.h"
#include "common/Failure.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// The tree as text: one entry per node, titles indented under their category.
QStringList treeOf(MainWindow &form)
{
    // Walks only two levels of the model behind categoryTree: each top-level row is a category,
    // and its children are titles, prefixed with two spaces so that the nesting can be compared as
    // a flat list.
    auto *model = form.findChild<QTreeView *>("categoryTree")->model();
    QStringList nodes;
    for (int i = 0; i < model->rowCount(); ++i) {
        const QModelIndex category = model->index(i, 0);
        nodes << category.data().toString();
        // Children of a title are never read, so this check covers only the category and title
        // levels.
        for (int j = 0; j < model->rowCount(category); ++j)
            nodes << "  " + model->index(j, 0, category).data().toString();
    }
    return nodes;
}

QStringList categoryList(MainWindow &form)
{
    // Items are read in box order and keep duplicates, so a repeated category name shows up here
    // as many times as the box holds it.
    auto *box = form.findChild<QComboBox *>("categoryBox");
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

QString statusText(MainWindow &form)
{
    // Before any reload has counted the notes, the panel keeps the text "bsSkinStatusPanel1",
    // which the failure tests below expect.
    return form.findChild<QLabel *>("noteCountPanel")->text();
}

bool shown(MainWindow &form, const char *name)
{
    // isHidden reports an explicit hide, so the answer does not depend on whether the window
    // itself is on screen yet.
    return !form.findChild<QWidget *>(name)->isHidden();
}

}

TEST(MainViewReload, BuildsTheTreeTheListAndTheCountFromTheFile)
{
    NoteFile file;
    file.addCategory("工作");
    file.addCategory("引\"号类");
    // The duplicate is listed again in both the tree and the box, and the titles of 工作 appear
    // under each copy, as the expected tree shows.
    file.addCategory("工作");          // a second category of the same name
    file.addCategory("空类别");
    file.addNote("工作", "周会纪要", "内容");
    file.addNote("工作", "两行\r\n标题", "x");
    file.addNote("引\"号类", "It's \"quoted\"", "x");
    file.addNote("无此类", "孤儿笔记", "x"); // counted, shown nowhere
    file.addNote("", "空类别名", "x");
    // The title is 100,000 characters long and also holds a character outside the Basic
    // Multilingual Plane and the characters % and _, so the tree must show it exactly as stored.
    const QString longTitle = QString(100000, QChar(0x957F)) + "😀%_";
    file.addCategory("表情😀%_");
    file.addNote("表情😀%_", longTitle, "x");
    ScriptedPrompts prompts;
    ProgramWindows windows;
    windows.mainWindow.resize(996, 642);
    windows.mainWindow.show();
    // Lets the pending show and layout events run before the tree is read and the window grabbed.
    QCoreApplication::processEvents();

    EXPECT_EQ(prompts.texts(), QStringList());
    // A category's titles come from the index on (类别, 标题): in title order.
    EXPECT_EQ(treeOf(windows.mainWindow),
              (QStringList{"工作", "  两行\r\n标题", "  周会纪要", "引\"号类", "  It's \"quoted\"",
                           "工作", "  两行\r\n标题", "  周会纪要", "空类别", "表情😀%_", "  " + longTitle}));
    EXPECT_EQ(categoryList(windows.mainWindow), (QStringList{"工作", "引\"号类", "工作", "空类别", "表情😀%_"}));
    // Six notes are stored (周会纪要, 两行, It's, 孤儿笔记, 空类别名 and the long title), so the count is 6 even
    // though the orphan and the note with an empty category sit under no node.
    EXPECT_EQ(statusText(windows.mainWindow), QString("现共有记录: 6 个"));
    // With no note open after a reload, the modify, save and delete buttons stay hidden.
    EXPECT_FALSE(shown(windows.mainWindow, "modifyButton"));
    EXPECT_FALSE(shown(windows.mainWindow, "saveButton"));
    EXPECT_FALSE(shown(windows.mainWindow, "deleteButton"));
    EXPECT_EQ(windows.mainWindow.findChild<QWidget *>("statusBar")->height(), 48);
    // The screenshot goes into the note file's folder so that the layout can be inspected by eye.
    windows.mainWindow.grab().save(QDir(file.dir()).filePath("main-window.png"));
}

TEST(MainViewReload, ATitleWithoutAValueEndsTheReloadWithTheNodesSoFar)
{
    NoteFile file;
    file.addCategory("甲");
    file.addCategory("乙");
    file.addCategory("丙");
    file.addNote("甲", "一", "x");
    // QVariant() stores a NULL title under 乙, which cannot be converted to a string.
    file.addNote("乙", QVariant(), "x");
    ScriptedPrompts prompts;
    ProgramWindows windows;
    windows.mainWindow.show();

    // Ending in ")", the message gains no full stop.
    EXPECT_EQ(prompts.texts(), QStringList{"Could not convert variant of type (Null) into type (String)"});
    // The reload stops at the NULL title: 乙 is already added without titles, 丙 never is, and the
    // count panel is never filled.
    EXPECT_EQ(treeOf(windows.mainWindow), (QStringList{"甲", "  一", "乙"}));
    EXPECT_EQ(statusText(windows.mainWindow), QString("bsSkinStatusPanel1"));
}

TEST(StartUpOnFile, WithoutTheDatabaseReportsTwiceAndRefreshFillsTheViewLater)
{
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    // The program opens 秘书.mdb from the current directory, so an empty temporary directory makes
    // it start without a database; the old directory is restored only after the inner scope has
    // destroyed the windows.
    QDir::setCurrent(dir.path());
    {
        ScriptedPrompts prompts;
        ProgramWindows windows;
        windows.mainWindow.show();
        // One failed open is reported for each of two reads at start-up, and each message gets a
        // full stop.
        EXPECT_EQ(prompts.texts(), (QStringList{"unable to open database file.", "unable to open database file."}));
        EXPECT_EQ(prompts.shown().first().caption, QString("Quorvane"));
        EXPECT_EQ(prompts.shown().first().icon, Prompt::Icon::Critical);
        EXPECT_TRUE(treeOf(windows.mainWindow).isEmpty());
        EXPECT_EQ(statusText(windows.mainWindow), QString("bsSkinStatusPanel1"));
        EXPECT_TRUE(shown(windows.mainWindow, "deleteButton"));
        // Only as designed: no note is open, so nothing can be modified or saved.
        EXPECT_FALSE(shown(windows.mainWindow, "modifyButton"));
        EXPECT_FALSE(shown(windows.mainWindow, "saveButton"));
        windows.mainWindow.grab().save(dir.filePath("start-without-notes.png"));
        // The failed open does not create the database file.
        EXPECT_FALSE(QFile::exists(dir.filePath("秘书.mdb")));

        NoteFile supplied; // a database made elsewhere, then put in place
        supplied.addCategory("工作");
        QFile::copy(supplied.path(), dir.filePath("秘书.mdb"));
        QDir::setCurrent(dir.path());
        prompts.clear();
        windows.mainWindow.findChild<QWidget *>("refreshButton")->setFocus();
        windows.mainWindow.refresh();
        EXPECT_EQ(prompts.texts(), QStringList());
        EXPECT_EQ(treeOf(windows.mainWindow), QStringList{"工作"});
        // The supplied file holds one category and no notes, so the count reads 0.
        EXPECT_EQ(statusText(windows.mainWindow), QString("现共有记录: 0 个"));
    }
    QDir::setCurrent(previous);
}

// The pane is narrow: a title that runs past its edge shows whole in a
// tooltip, one that fits shows none.
TEST(CategoryTree, ATitleCutOffByThePaneShowsWholeAsATooltip)
{
    NoteFile file;
    file.addCategory("工作");
    const QString longTitle = QStringLiteral("一个很长很长、在窄窄的分类窗格里放不下的笔记标题");
    file.addNote("工作", "短", "x");
    file.addNote("工作", longTitle, "x");
    ScriptedPrompts prompts;
    ProgramWindows windows;
    // The fixed size keeps the pane narrow enough that the long title is cut off while 短 fits.
    windows.mainWindow.resize(996, 642);
    windows.mainWindow.show();
    QCoreApplication::processEvents();
    auto *tree = windows.mainWindow.findChild<QTreeView *>("categoryTree");
    const QModelIndex work = tree->model()->index(0, 0);
    tree->expand(work);
    QCoreApplication::processEvents();
    // Shown at once rather than faded in, so that it can be read here.
    QApplication::setEffectEnabled(Qt::UI_FadeTooltip, false);
    QApplication::setEffectEnabled(Qt::UI_AnimateTooltip, false);

    const auto tooltipOver = [&](const QString &title) {
        // A tooltip hides after a short delay.
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
        for (int row = 0; row < tree->model()->rowCount(work); ++row) {
            const QModelIndex node = tree->model()->index(row, 0, work);
            if (node.data().toString() != title)
                continue;
            // A point 30 pixels in from the node's left edge and 4 down lies on its text; the help
            // event is sent directly instead of waiting for the hover delay.
            const QPoint at = tree->visualRect(node).topLeft() + QPoint(30, 4);
            QCursor::setPos(tree->viewport()->mapToGlobal(at));
            QHelpEvent help(QEvent::ToolTip, at, tree->viewport()->mapToGlobal(at));
            QCoreApplication::sendEvent(tree->viewport(), &help);
            // An empty string means no tooltip, while "(no node)" tells a title missing from the
            // tree apart from one that shows no tooltip.
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        }
        return QStringLiteral("(no node)");
    };
    // On failure, the viewport width is printed to show whether the title should have been cut off
    // at all.
    EXPECT_EQ(tooltipOver(longTitle), longTitle) << "pane " << tree->viewport()->width() << " wide";
    windows.mainWindow.grab().save(QDir(file.dir()).filePath("cut-title.png"));
    EXPECT_EQ(tooltipOver(QStringLiteral("短")), QString());
    QToolTip::hideText();
}

TEST(Shutdown, TheCloseQuestionKeepsTheWindowOnCancelAndEndsOnOk)
{
    NoteFile file;
    file.addCategory("工作");
    ScriptedPrompts prompts;
    ProgramWindows windows;
    windows.mainWindow.show();
    windows.mainWindow.startNewNote();
    windows.mainWindow.findChild<QPlainTextEdit *>("titleBox")->setPlainText("没保存的标题");

    // The scripted answer is given to the next prompt, which here is the close question; Cancel
    // makes close() return false and keeps the unsaved title.
    prompts.answer(Prompt::Button::Cancel);
    EXPECT_FALSE(windows.mainWindow.close());
    EXPECT_TRUE(windows.mainWindow.isVisible());
    EXPECT_EQ(windows.mainWindow.findChild<QPlainTextEdit *>("titleBox")->toPlainText(), QString("没保存的标题"));
    const Prompt &question = prompts.shown().last();
    EXPECT_EQ(question.caption, QString("提示"));
    EXPECT_EQ(question.text, QString("确认退出？"));
    EXPECT_EQ(question.icon, Prompt::Icon::Question);
    EXPECT_EQ(question.buttons, (QList<Prompt::Button>{Prompt::Button::Ok, Prompt::Button::Cancel}));
    EXPECT_EQ(question.defaultButton, Prompt::Button::Cancel);
    EXPECT_EQ(question.owner, &windows.mainWindow);

    prompts.answer(Prompt::Button::Ok);
    EXPECT_TRUE(windows.mainWindow.close());
    // Ok ends the program without saving the new note, so the table stays empty.
    EXPECT_EQ(file.scalar("SELECT count(*) FROM 笔记").toInt(), 0);
}

struct FullStopCase {
    QString message;
    QString shown;
    // Lets gtest print the message text in failure output instead of the raw bytes of the struct.
    friend void PrintTo(const FullStopCase &c, std::ostream *out) { *out << '"' << c.message.toStdString() << '"'; }
};

class FailureReport : public ::testing::TestWithParam<FullStopCase> {};

// A full stop is added only when the last character's code is above '.': 'e', '错' and '2' (0x32)
// gain one, while '.', '!', ')' and ' ', all at or below 0x2E, do not; an empty message stays
// empty.
TEST_P(FailureReport, AddsAFullStopWhenTheLastCharacterSortsAfterIt)
{
    ScriptedPrompts prompts;
    reportFailure(GetParam().message);
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_EQ(prompts.shown().first().text, GetParam().shown);
    EXPECT_EQ(prompts.shown().first().caption, QString("Quorvane"));
}

INSTANTIATE_TEST_SUITE_P(Messages, FailureReport,
                         ::testing::Values(FullStopCase{"file is not a database", "file is not a database."},
                                           FullStopCase{"错误", "错误."},
                                           FullStopCase{"code 42", "code 42."},
                                           FullStopCase{"done.", "done."},
                                           FullStopCase{"不行!", "不行!"},
                                           FullStopCase{"(a)", "(a)"},
                                           FullStopCase{"trailing ", "trailing "},
                                           FullStopCase{"", ""}));

TEST(StartUp, AFailureWhileCreatingTheWindowsNamesItsKindAndMessage)
{
    // The address in the text varies from run to run, so the pattern accepts any eight upper-case
    // hex digits, then requires a newline and the message with its added full stop.
    const QString text = startupFailureText(Failure("Error creating object"), "quorvane");
    EXPECT_TRUE(QRegularExpression("^Exception Failure in module quorvane at [0-9A-F]{8}\\.\nError creating object\\.$")
                    .match(text)
                    .hasMatch())
        << text.toStdString();
}
