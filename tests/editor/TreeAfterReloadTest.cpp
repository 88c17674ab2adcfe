// After every main view reload the category tree shows its top, whichever
// command ran the reload and however far down the user had scrolled.
#include "tests/editor/EditorDriver.h"
#include "tests/support/NoteFile.h"
#include "tests/support/ScriptedPrompts.h"

#include "app/ProgramWindows.h"

#include <QDir>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

#include <functional>

namespace {

// The one note, in the first category, that the Modify and Delete cases open.
const QString noteTitle = QStringLiteral("周会纪要");

// name becomes the instantiated test's name. command also gets the prompts, so it can script an
// answer before it runs.
struct ReloadCase {
    std::string name;
    // Brings the editor to the command; the tree is scrolled down after it.
    std::function<void(EditorDriver &, ProgramWindows &)> prepare;
    std::function<void(EditorDriver &, ProgramWindows &, ScriptedPrompts &)> command;
};

void PrintTo(const ReloadCase &c, std::ostream *out) { *out << c.name; }

class TreeAfterReload : public testing::TestWithParam<ReloadCase> {};

TEST_P(TreeAfterReload, ShowsTheTreesTop)
{
    NoteFile file;
    // Sixty categories, zero-padded from 类别01 to 类别60, make the tree taller than its pane. Without
    // that there would be nothing to scroll, and the check on the top would pass regardless.
    for (int i = 1; i <= 60; ++i)
        file.addCategory(QStringLiteral("类别%1").arg(i, 2, 10, QLatin1Char('0')));
    file.addNote("类别01", noteTitle, "内容");
    ScriptedPrompts prompts;
    ProgramWindows windows;
    EditorDriver ui(windows.mainWindow, windows.store);
    ui.show();
    QScrollBar *scroll = ui.treeView()->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0) << "the tree must be taller than its pane";

    // The tree is scrolled down only after prepare, so the command always starts from the bottom
    // whatever prepare did. processEvents lets the scroll take effect before it is checked.
    GetParam().prepare(ui, windows);
    ui.treeView()->scrollToBottom();
    QCoreApplication::processEvents();
    ASSERT_EQ(scroll->value(), scroll->maximum());

    GetParam().command(ui, windows, prompts);
    QCoreApplication::processEvents();

    // A Critical prompt would mean the command failed and may not have reloaded. Other prompts,
    // such as the delete confirmation, are allowed.
    for (const Prompt &prompt : prompts.shown())
        EXPECT_NE(prompt.icon, Prompt::Icon::Critical) << prompt.text.toStdString();
    // The top is checked three ways: the scroll bar at 0, the row under a point near the top-left
    // is row 0, and the first row's rectangle starts at the viewport's top. The last check also
    // catches an offset of less than one row.
    EXPECT_EQ(scroll->value(), 0);
    const QModelIndex first = ui.treeView()->model()->index(0, 0);
    EXPECT_EQ(ui.treeView()->indexAt(QPoint(5, 2)).row(), 0);
    EXPECT_EQ(ui.treeView()->visualRect(first).top(), 0);
    // The screenshot goes next to the note file, where it can be looked at after a failure.
    windows.mainWindow.grab().save(QDir(file.dir()).filePath("tree-after-reload.png"));
}

void nothing(EditorDriver &, ProgramWindows &) {}

void openTheNote(EditorDriver &ui, ProgramWindows &) { ui.clickTitle(noteTitle); }

INSTANTIATE_TEST_SUITE_P(
    Commands, TreeAfterReload,
    testing::Values(
        ReloadCase{"Refresh", nothing, [](EditorDriver &ui, ProgramWindows &, ScriptedPrompts &) { ui.pressRefresh(); }},
        ReloadCase{"SaveANewNote",
                   [](EditorDriver &ui, ProgramWindows &) {
                       ui.pressNewNote();
                       ui.appendToTitle("新笔记");
                   },
                   [](EditorDriver &ui, ProgramWindows &, ScriptedPrompts &) { ui.pressSave(); }},
        ReloadCase{"Modify",
                   [](EditorDriver &ui, ProgramWindows &w) {
                       openTheNote(ui, w);
                       ui.appendToContent("改");
                   },
                   [](EditorDriver &ui, ProgramWindows &, ScriptedPrompts &) { ui.pressModify(); }},
        ReloadCase{"Delete", openTheNote,
                   [](EditorDriver &ui, ProgramWindows &, ScriptedPrompts &prompts) {
                       // Yes is scripted before the press, so the confirmation that Delete asks
                       // for is answered and the note is really deleted.
                       prompts.answer(Prompt::Button::Yes);
                       ui.pressDelete();
                   }},
        ReloadCase{"CloseTheCategoryManager",
                   [](EditorDriver &, ProgramWindows &w) {
                       // Opening the category manager is only the preparation. Closing it with its
                       // own button is the command whose reload is checked.
                       QTest::mouseClick(w.mainWindow.findChild<QToolButton *>("categoryManagerButton"),
                                         Qt::LeftButton);
                   },
                   [](EditorDriver &, ProgramWindows &w, ScriptedPrompts &) {
                       QTest::mouseClick(w.categoryManager.findChild<QPushButton *>("closeButton"), Qt::LeftButton);
                   }}),
    [](const testing::TestParamInfo<ReloadCase> &info) { return info.param.name; });

} // namespace
