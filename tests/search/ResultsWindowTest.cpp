/*
 * Tests the search results dialog through the SearchWindows fixture. Each test first fills the
 * note file with file->addCategory and addNote, calls start(), runs search, and then works the
 * list with clicks and keys. It then checks the editor boxes, which buttons are shown, the texts
 * recorded by prompts, and the stored rows through file->scalar and file->rows. The tests cover
 * layout, opening a note by double-click, double-clicks that must do nothing, a note deleted after
 * the search, how the delete controls carry over, and Enter or close only hiding the window.
 */
#include "tests/search/SearchWindows.h"

#include "store/NoteStore.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFrame>
#include <QTest>

namespace {

TEST_F(SearchWindows, ResultsWindowLayout)
{
    start();
    SearchResultsDialog &box = resultsWindow();
    EXPECT_TRUE(box.isHidden());
    EXPECT_EQ(box.windowTitle(), "查询结果");
    EXPECT_EQ(box.size(), QSize(477, 333));
    // Equal minimum and maximum sizes make the dialog fixed-size.
    EXPECT_EQ(box.minimumSize(), box.maximumSize());
    EXPECT_EQ(results<QFrame>("listPane")->geometry(), QRect(0, 0, 477, 289));
    // The list sits one pixel inside its 477 by 289 pane on every side.
    EXPECT_EQ(list()->geometry(), QRect(1, 1, 475, 287));
    EXPECT_EQ(list()->parentWidget(), results<QFrame>("listPane"));
    EXPECT_EQ(list()->accessibleName(), "查询结果");
    EXPECT_EQ(list()->selectionMode(), QAbstractItemView::SingleSelection);
    QPushButton *ok = results<QPushButton>("closeButton");
    EXPECT_EQ(ok->geometry(), QRect(31, 292, 346, 25));
    EXPECT_EQ(ok->text(), "关闭");
    EXPECT_TRUE(ok->isDefault());
}

TEST_F(SearchWindows, DoubleClickOpensTheNoteWithoutOfferingDelete)
{
    file->addCategory("工作");
    file->addNote("工作", "周会纪要", "讨论发布计划", 45000.75);
    start();
    search("纪要");
    doubleClickEntry(0);
    // Opening from the results must raise no prompt.
    EXPECT_TRUE(prompts->texts().isEmpty()) << prompts->texts().join("|").toStdString();
    EXPECT_EQ(categoryBox()->shownText(), "工作");
    EXPECT_EQ(titleBox()->toPlainText(), "周会纪要");
    EXPECT_EQ(contentBox()->toPlainText(), "讨论发布计划");
    EXPECT_EQ(dateHolder()->dateTime(), QDateTime(QDate(2023, 3, 15), QTime(18, 0)));
    EXPECT_TRUE(modifyButton()->isVisible());
    EXPECT_FALSE(saveButton()->isVisible());
    // The tree had nothing selected, so the delete controls stay hidden.
    EXPECT_FALSE(deleteButton()->isVisible());
    EXPECT_FALSE(deleteEntry()->isEnabled());
    EXPECT_TRUE(titleBox()->isEnabled());
    // The window stays open in front with its list and selection.
    EXPECT_TRUE(resultsWindow().isVisible());
    EXPECT_EQ(selectedEntries(), QStringList{"周会纪要"});

    // "修改" now writes into the note opened from the results.
    titleBox()->setPlainText("周会纪要（改）");
    // Modify writes the changed title into the stored row.
    QTest::mouseClick(modifyButton(), Qt::LeftButton);
    EXPECT_TRUE(prompts->texts().isEmpty()) << prompts->texts().join("|").toStdString();
    EXPECT_EQ(file->scalar("SELECT 标题 FROM 笔记").toString(), "周会纪要（改）");
}

TEST_F(SearchWindows, DoubleClickOnEitherOfTwoEqualTitlesOpensTheFirstNote)
{
    file->addNote("工作", "同名", "第一");
    file->addNote("生活", "同名", "第二");
    start();
    search("同名");
    // Either entry opens the note in 工作 with content 第一, the first of the two notes with this
    // title.
    doubleClickEntry(1);
    EXPECT_EQ(contentBox()->toPlainText(), "第一");
    EXPECT_EQ(categoryBox()->shownText(), "工作");
}

TEST_F(SearchWindows, DoubleClickOnAnEmptyListDoesNothing)
{
    file->addCategory("工作");
    file->addNote("工作", "周会纪要", "内容");
    start();
    clickTreeTitle("工作", "周会纪要");
    ASSERT_EQ(titleBox()->toPlainText(), "周会纪要");
    search("没有这个词");
    ASSERT_TRUE(resultsWindow().isVisible());
    ASSERT_EQ(list()->model()->rowCount(), 0);
    // With no rows, the double-click lands on empty list space.
    doubleClickBelowEntries();
    EXPECT_TRUE(prompts->texts().isEmpty()) << prompts->texts().join("|").toStdString();
    // The note opened from the tree stays in the editor, and the store holds no note from the
    // search.
    EXPECT_EQ(titleBox()->toPlainText(), "周会纪要");
    EXPECT_EQ(categoryBox()->shownText(), "工作");
    EXPECT_FALSE(windows().store.holdsNote(NoteSource::Search));
}

TEST_F(SearchWindows, DoubleClickWithNothingSelectedDoesNothing)
{
    file->addNote("工作", "周会纪要", "内容");
    start();
    search("纪要");
    ASSERT_TRUE(selectedEntries().isEmpty());
    doubleClickBelowEntries();
    EXPECT_TRUE(prompts->texts().isEmpty());
    EXPECT_EQ(titleBox()->toPlainText(), "");
    EXPECT_FALSE(windows().store.holdsNote(NoteSource::Search));
}

// The results list holds copies of titles: a note deleted after the search
// is still listed, and opening it clears the editor and reports the failure,
// leaving no current note for "修改" to write into.
TEST_F(SearchWindows, DoubleClickAfterTheNoteWasDeleted)
{
    file->addCategory("工作");
    file->addNote("工作", "待删", "将被删除");
    file->addNote("工作", "留下", "保留的内容");
    start();
    search("待删");
    // The search runs before the delete, so the title is already listed.
    ASSERT_EQ(listed(), QStringList{"待删"});

    clickTreeTitle("工作", "待删");
    // Answers Yes to the delete confirmation.
    prompts->answer(Prompt::Button::Yes);
    QTest::mouseClick(deleteButton(), Qt::LeftButton);
    ASSERT_EQ(file->scalar("SELECT count(*) FROM 笔记").toInt(), 1);
    EXPECT_EQ(listed(), QStringList{"待删"});

    clickTreeTitle("工作", "留下");
    ASSERT_EQ(contentBox()->toPlainText(), "保留的内容");
    // Sets a past date so the reset to today's date can be seen.
    dateHolder()->setDate(QDate(2001, 1, 1));
    prompts->clear();
    doubleClickEntry(0);
    // The failed read is reported through a prompt with this text.
    EXPECT_EQ(prompts->texts(), QStringList{"Could not convert variant of type (Null) into type (String)"});
    EXPECT_EQ(categoryBox()->shownText(), "");
    EXPECT_EQ(titleBox()->toPlainText(), "");
    EXPECT_EQ(contentBox()->toPlainText(), "");
    EXPECT_EQ(dateHolder()->date(), QDate::currentDate());
    EXPECT_TRUE(modifyButton()->isVisible());
    EXPECT_TRUE(deleteButton()->isVisible());

    prompts->clear();
    // With no current note, modify raises one prompt and leaves the remaining row unchanged.
    QTest::mouseClick(modifyButton(), Qt::LeftButton);
    EXPECT_EQ(prompts->texts().size(), 1);
    EXPECT_EQ(file->rows("SELECT 标题, 内容 FROM 笔记"), (QList<QVariantList>{{"留下", "保留的内容"}}));
}

TEST_F(SearchWindows, DeleteStaysOfferedAfterOpeningFromTheResults)
{
    file->addCategory("工作");
    file->addNote("工作", "树上的", "一");
    file->addNote("工作", "搜到的", "二");
    start();
    clickTreeTitle("工作", "树上的");
    // The tree has a note selected before the search, so delete is offered.
    ASSERT_TRUE(deleteButton()->isVisible());
    search("搜到");
    doubleClickEntry(0);
    EXPECT_EQ(titleBox()->toPlainText(), "搜到的");
    EXPECT_TRUE(deleteButton()->isVisible());
    EXPECT_TRUE(deleteEntry()->isEnabled());
    EXPECT_TRUE(modifyButton()->isVisible());

    // "删除" now acts on the note opened from the results.
    prompts->answer(Prompt::Button::Yes);
    QTest::mouseClick(deleteButton(), Qt::LeftButton);
    // Only the note from the tree remains, so delete acted on the note opened from the results.
    EXPECT_EQ(file->rows("SELECT 标题 FROM 笔记"), (QList<QVariantList>{{"树上的"}}));
}

TEST_F(SearchWindows, DeleteStaysHiddenAfterOpeningFromTheResults)
{
    file->addCategory("工作");
    file->addNote("工作", "搜到的", "二");
    start();
    // Nothing is selected in the tree, so delete is hidden from the start.
    ASSERT_FALSE(deleteButton()->isVisible());
    search("搜到");
    doubleClickEntry(0);
    EXPECT_EQ(titleBox()->toPlainText(), "搜到的");
    EXPECT_FALSE(deleteButton()->isVisible());
    EXPECT_FALSE(deleteEntry()->isEnabled());
    EXPECT_TRUE(modifyButton()->isVisible());
    EXPECT_FALSE(saveButton()->isVisible());
}

TEST_F(SearchWindows, EnterClosesTheWindowWithoutOpeningTheNote)
{
    file->addNote("工作", "周会纪要", "内容");
    start();
    search("纪要");
    clickEntry(0);
    // Accepts either the list having focus or no focus widget at all.
    ASSERT_TRUE(list()->hasFocus() || QApplication::focusWidget() == nullptr);
    QTest::keyClick(list(), Qt::Key_Return);
    EXPECT_TRUE(resultsWindow().isHidden());
    EXPECT_EQ(titleBox()->toPlainText(), "");
    EXPECT_FALSE(windows().store.holdsNote(NoteSource::Search));
    EXPECT_EQ(listed(), QStringList{"周会纪要"});

    search("纪要");
    // Keypad Enter must behave like Return.
    QTest::keyClick(list(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(resultsWindow().isHidden());
    EXPECT_EQ(titleBox()->toPlainText(), "");
}

TEST_F(SearchWindows, CloseButtonAndFrameCloseOnlyHideKeepingTheList)
{
    file->addNote("工作", "甲一", "");
    file->addNote("工作", "甲二", "");
    start();
    search("甲");
    clickEntry(0);
    QTest::mouseClick(results<QPushButton>("closeButton"), Qt::LeftButton);
    EXPECT_TRUE(resultsWindow().isHidden());
    EXPECT_EQ(listed(), (QStringList{"甲一", "甲二"}));
    EXPECT_EQ(selectedEntries(), QStringList{"甲一"});

    search("甲");
    // close() returns true, yet the window is only hidden and the main window stays visible.
    EXPECT_TRUE(resultsWindow().close());
    EXPECT_TRUE(resultsWindow().isHidden());
    EXPECT_TRUE(windows().mainWindow.isVisible());
    EXPECT_EQ(listed(), (QStringList{"甲一", "甲二"}));
    EXPECT_TRUE(prompts->texts().isEmpty());
}

TEST_F(SearchWindows, Screenshot)
{
    // The titles include punctuation, a CRLF inside a title and a 40-character run. Every note's
    // content contains 计划, so all seven are found.
    const QStringList titles{"周会纪要：第三季度发布计划", "读书笔记——《红楼梦》第五回", "购物清单",
                             "Quorvane 使用技巧", "旅行计划 2024（云南）", "会议记录\r\n第二行",
                             "很长的标题" + QString(40, QChar(0x957F)) + "尾"};
    for (const QString &title : titles)
        file->addNote("工作", title, "计划与记录");
    start();
    search("计划");
    clickEntry(1);
    QApplication::processEvents();
    resultsWindow().grab().save(QDir(file->dir()).filePath("results.png"));
    // The list keeps the order in which the notes were added.
    EXPECT_EQ(listed(), titles);
}

}
