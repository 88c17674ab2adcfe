// The note editor's commands, as sequences of user actions on the real main
// window over a real note file: the editor's state and the file's rows once
// the sequence is over.
#include "tests/editor/EditorDriver.h"
#include "tests/support/NoteFile.h"
#include "tests/support/ScriptedPrompts.h"

#include "app/ProgramWindows.h"
#include "store/DateTimeValue.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Prompts are compared by exact text, so the trailing space belongs to the expected delete
// question.
const QString deleteQuestion = QStringLiteral("是否确实要删除该记录! ");
// Expected when a load reads a null field where text is needed, as when the clicked note's row has
// gone from the file.
const QString nullText = QStringLiteral("Could not convert variant of type (Null) into type (String)");
// Expected when the clicked note's date is null, as for the seed row "无日期".
const QString nullDate = QStringLiteral("Could not convert variant of type (Null) into type (Double)");
// Expected when modify or delete runs after a failed load has left the store holding no note.
const QString closedHolder = QStringLiteral("ADOQuery1: Cannot perform this operation on a closed dataset.");
// Expected when a delete's row was removed by another program after the note was loaded.
const QString rowGoneOnDelete =
    QStringLiteral("Row cannot be located for deleting. Some values may have been changed since it was last read.");
// The modify counterpart of rowGoneOnDelete, for a row that vanished before an update.
const QString rowGoneOnUpdate =
    QStringLiteral("Row cannot be located for updating. Some values may have been changed since it was last read.");

// ---- the file every sequence starts from ---------------------------------

struct NoteRow {
    // Compared with the stored 编号; seed rows carry 1 to 5 in the order fill inserts them.
    qint64 key = 0;   // 0: a row this sequence added
    QString category;
    QString title;
    QString content;
    QVariant date;    // days, or null; a row this sequence added: its save time
    // Dates are compared as numbers unless either is null, and a null matches only a null. For
    // example, 45000.25 equals 45000.25, but a null date does not equal 0.0, even though null
    // converts to 0.0.
    bool operator==(const NoteRow &other) const
    {
        const bool sameDate = date.isNull() || other.date.isNull() ? date.isNull() == other.date.isNull()
                                                                   : date.toDouble() == other.date.toDouble();
        return key == other.key && category == other.category && title == other.title
               && content == other.content && sameDate;
    }
};

// Found by googletest through argument-dependent lookup, so failure messages show whole rows; a
// null date prints as an empty field.
void PrintTo(const NoteRow &row, std::ostream *out)
{
    *out << '{' << row.key << ", " << row.category.toStdString() << ", " << row.title.toStdString() << ", "
         << row.content.toStdString() << ", " << row.date.toString().toStdString() << '}';
}

using Rows = std::vector<NoteRow>;

// Rows 1 and 2 share a category and a title for the equal-title cases, row 4 has quotes in its
// title, and row 5 has no date.
Rows seed()
{
    return {
        {1, "工作", "周会纪要", "讨论进度", 45000.25},
        {2, "工作", "周会纪要", "第二份纪要", 45001.5},
        {3, "生活", "购物清单", "牛奶\n面包", 45002.75},
        {4, "生活", "他说\"你好\"", "引号内容", 45003.5},
        {5, "生活", "无日期", "没有日期", QVariant()},
    };
}

// Both categories exist before any note refers to them, and the notes go in seed order so the
// file's keys match the keys in seed().
void fill(const NoteFile &file)
{
    file.addCategory("工作");
    file.addCategory("生活");
    for (const NoteRow &row : seed())
        file.addNote(row.category, row.title, row.content, row.date);
}

// The rows expected after note `key` is deleted; any other keys keep their order.
Rows seedWithout(qint64 key)
{
    Rows rows = seed();
    std::erase_if(rows, [key](const NoteRow &row) { return row.key == key; });
    return rows;
}

// The rows expected after `change` is applied to the row with `key`; every other row stays as
// seeded.
Rows seedChanged(qint64 key, const std::function<void(NoteRow &)> &change)
{
    Rows rows = seed();
    for (NoteRow &row : rows)
        if (row.key == key)
            change(row);
    return rows;
}

// The added row goes last because rowsOf orders by key; its date is only a placeholder, which the
// test body replaces after checking the real save time.
Rows seedPlus(const QString &category, const QString &title, const QString &content)
{
    Rows rows = seed();
    rows.push_back({0, category, title, content, QStringLiteral("saved now")});
    return rows;
}

// Written in EditorDriver::tree's format: categories in tree order, each followed by its titles
// sorted as strings, so "他说\"你好\"" comes before "购物清单".
const QString seedTree = QStringLiteral("工作: 周会纪要, 周会纪要 | 生活: 他说\"你好\", 无日期, 购物清单");

// ---- editor states --------------------------------------------------------

EditorState idle()
{
    // The default state, which the cases expect at start-up and after every completed save,
    // modify, delete or refresh.
    return {};
}

// What a click on a title shows.
EditorState loaded(const QString &category, const QString &title, const QString &content)
{
    // Modify and delete are shown, save stays hidden, the tree selects the title, and the store
    // holds the loaded content.
    EditorState s;
    s.modifyShown = s.deleteShown = s.popupDeleteEnabled = s.boxesEnabled = true;
    s.category = category;
    s.title = title;
    s.content = content;
    s.selectedNode = title;
    s.heldNote = content;
    return s;
}

EditorState shopping()
{
    // The loaded state of seed row 3.
    return loaded("生活", "购物清单", "牛奶\n面包");
}

// The state just after the new-note button. The category box shows its first entry, or nothing
// when no category exists; `selected` is the tree selection left from before.
EditorState newNote(const QString &category, const QString &selected = {})
{
    EditorState s;
    s.saveShown = s.boxesEnabled = true;
    s.category = category;
    s.selectedNode = selected;
    return s;
}

// Takes `s` by value, so the state it is based on is left as it was.
EditorState with(EditorState s, const std::function<void(EditorState &)> &change)
{
    change(s);
    return s;
}

// ---- the steps a sequence is made of --------------------------------------

struct World {
    // The three objects that every step acts on; they are references to objects owned by the test
    // body.
    EditorDriver &ui;
    NoteFile &file;
    ScriptedPrompts &prompts;
};
using Step = std::function<void(World &)>;

// `nth` counts from zero among nodes with the same title, in tree order.
Step clickTitle(const QString &title, int nth = 0) { return [=](World &w) { w.ui.clickTitle(title, nth); }; }
Step clickCategory(const QString &name) { return [=](World &w) { w.ui.clickCategory(name); }; }
Step clickEmptyTreePart() { return [](World &w) { w.ui.clickEmptyTreePart(); }; }
Step rightClickTitle(const QString &title, int nth = 0)
{
    return [=](World &w) { w.ui.rightClickTitle(title, nth); };
}
Step keyInTree(Qt::Key key) { return [=](World &w) { w.ui.pressKeyInTree(key); }; }
Step popupDelete() { return [](World &w) { w.ui.clickPopupDelete(); }; }
Step newNoteButton() { return [](World &w) { w.ui.pressNewNote(); }; }
Step saveButton() { return [](World &w) { w.ui.pressSave(); }; }
Step modifyButton() { return [](World &w) { w.ui.pressModify(); }; }
Step deleteButton() { return [](World &w) { w.ui.pressDelete(); }; }
Step refreshButton() { return [](World &w) { w.ui.pressRefresh(); }; }
Step typeTitle(const QString &text) { return [=](World &w) { w.ui.appendToTitle(text); }; }
Step typeContent(const QString &text) { return [=](World &w) { w.ui.appendToContent(text); }; }
Step pickCategory(const QString &name) { return [=](World &w) { w.ui.pickCategory(name); }; }
// The answer to the next question; without one a question is closed with
// Escape.
Step answer(Prompt::Button button) { return [=](World &w) { w.prompts.answer(button); }; }
// Another program changes the file.
Step sql(const QString &statement) { return [=](World &w) { w.file.exec(statement); }; }

// Installs a trigger named "refuse" on 笔记. It runs before `operation` and fails with `message`;
// the cases expect the editor to show that message followed by a period.
Step refuse(const char *operation, const char *message)
{
    return sql(NoteFile::refusalTrigger("refuse", QStringLiteral("BEFORE ") + QLatin1String(operation), "笔记",
                                        QString::fromUtf8(message)));
}
// Drops the trigger that refuse installed, so the next attempt reaches the file.
Step allow() { return sql(NoteFile::dropTrigger("refuse", "笔记")); }

// One parameter of the suite. `prompts` lists the text of each prompt in the order shown; `tree`
// defaults to the seeded tree.
struct Case {
    const char *name;
    std::vector<Step> steps;
    EditorState state;
    Rows rows;
    QStringList prompts;
    QString tree = seedTree;
};

// Prints only the name, so googletest's parameter listings stay short.
void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

// Shorthands for the cases' answer steps.
const Prompt::Button Yes = Prompt::Button::Yes;
const Prompt::Button No = Prompt::Button::No;

// Each case starts from a fresh file and fresh windows, so the cases do not depend on each other's
// order.
std::vector<Case> cases()
{
    return {
        {"StartUp", {}, idle(), seed(), {}},
        {"ClickOnTitleLoadsIt", {clickTitle("购物清单")}, shopping(), seed(), {}},
        {"TitleWithQuotesLoads",
         {clickTitle("他说\"你好\"")},
         loaded("生活", "他说\"你好\"", "引号内容"),
         seed(),
         {}},
        {"NewThenSave",
         {newNoteButton(), typeTitle("新笔记"), typeContent("第一行\n第二行"), saveButton()},
         idle(),
         seedPlus("工作", "新笔记", "第一行\n第二行"),
         {},
         "工作: 周会纪要, 周会纪要, 新笔记 | 生活: 他说\"你好\", 无日期, 购物清单"},
        {"NewThenSaveAtOnceStoresAnEmptyNoteInTheFirstCategory",
         {newNoteButton(), saveButton()},
         idle(),
         seedPlus("工作", "", ""),
         {},
         "工作: , 周会纪要, 周会纪要 | 生活: 他说\"你好\", 无日期, 购物清单"},
        {"NewInAPickedCategory",
         {newNoteButton(), pickCategory("生活"), typeTitle("晚餐"), saveButton()},
         idle(),
         seedPlus("生活", "晚餐", ""),
         {},
         "工作: 周会纪要, 周会纪要 | 生活: 他说\"你好\", 无日期, 晚餐, 购物清单"},
        {"SaveWithAllEmptyDoesNothing",
         {sql("DELETE FROM 类别"), refreshButton(), newNoteButton(), saveButton()},
         newNote(""),
         seed(),
         {},
         ""},
        {"SaveWithNoCategoryStoresTheNoteUnderNone",
         {sql("DELETE FROM 类别"), refreshButton(), newNoteButton(), typeTitle("无类别"), saveButton()},
         idle(),
         seedPlus("", "无类别", ""),
         {},
         ""},
        {"NewNoteEndsTheLoadedNote", {clickTitle("购物清单"), newNoteButton()}, newNote("工作", "购物清单"), seed(), {}},
        {"ModifyKeepsTheDate",
         {clickTitle("购物清单"), typeTitle("（已改）"), typeContent("\n鸡蛋"), modifyButton()},
         idle(),
         seedChanged(3,
                     [](NoteRow &r) {
                         // The typed text lands after the existing title and content because
                         // typeInto first moves the cursor to the end of the box.
                         r.title = "购物清单（已改）";
                         r.content = "牛奶\n面包\n鸡蛋";
                     }),
         {},
         "工作: 周会纪要, 周会纪要 | 生活: 他说\"你好\", 无日期, 购物清单（已改）"},
        {"ModifyMovesTheNoteToThePickedCategory",
         {clickTitle("购物清单"), pickCategory("工作"), modifyButton()},
         idle(),
         seedChanged(3, [](NoteRow &r) { r.category = "工作"; }),
         {},
         "工作: 周会纪要, 周会纪要, 购物清单 | 生活: 他说\"你好\", 无日期"},
        {"DeleteAnsweredYes",
         {clickTitle("购物清单"), answer(Yes), deleteButton()},
         idle(),
         seedWithout(3),
         {deleteQuestion},
         "工作: 周会纪要, 周会纪要 | 生活: 他说\"你好\", 无日期"},
        {"DeleteAnsweredNo", {clickTitle("购物清单"), answer(No), deleteButton()}, shopping(), seed(), {deleteQuestion}},
        {"DeleteQuestionEscaped", {clickTitle("购物清单"), deleteButton()}, shopping(), seed(), {deleteQuestion}},
        {"DeleteQuestionClosed",
         {clickTitle("购物清单"), answer(Prompt::Button::None), deleteButton()},
         shopping(),
         seed(),
         {deleteQuestion}},
        {"SecondOfTwoEqualTitlesLoadsTheFirst",
         {clickTitle("周会纪要", 1)},
         loaded("工作", "周会纪要", "讨论进度"),
         seed(),
         {}},
        {"ModifyChangesOnlyTheFirstOfTwoEqualTitles",
         {clickTitle("周会纪要", 1), typeContent("（补充）"), modifyButton()},
         idle(),
         seedChanged(1, [](NoteRow &r) { r.content = "讨论进度（补充）"; }),
         {}},
        {"DeleteRemovesOnlyTheFirstOfTwoEqualTitles",
         {clickTitle("周会纪要", 1), answer(Yes), deleteButton()},
         idle(),
         seedWithout(1),
         {deleteQuestion},
         "工作: 周会纪要 | 生活: 他说\"你好\", 无日期, 购物清单"},
        {"RightClickNeitherSelectsNorLoads",
         {clickTitle("购物清单"), rightClickTitle("周会纪要")},
         shopping(),
         seed(),
         {}},
        {"PopupDeleteActsOnTheShownNote",
         {clickTitle("购物清单"), rightClickTitle("周会纪要"), answer(Yes), popupDelete()},
         idle(),
         seedWithout(3),
         {deleteQuestion},
         "工作: 周会纪要, 周会纪要 | 生活: 他说\"你好\", 无日期"},
        {"PopupDeleteIsDisabledWithoutALoadedNote",
         {clickTitle("购物清单"), newNoteButton(), rightClickTitle("购物清单"), answer(Yes), popupDelete()},
         newNote("工作", "购物清单"),
         seed(),
         {}},
        {"RefreshClearsTheEditor",
         {clickTitle("购物清单"), typeContent("未保存"), refreshButton()},
         idle(),
         seed(),
         {}},
        {"ClickOnCategoryNodeChangesNothing",
         {clickTitle("购物清单"), typeContent("未保存"), clickCategory("工作")},
         with(shopping(),
              [](EditorState &s) {
                  // Clicking a category moves only the tree selection; the typed content and the
                  // held note stay as they were.
                  s.content = "牛奶\n面包未保存";
                  s.selectedNode = "工作";
              }),
         seed(),
         {}},
        {"KeyboardMovesLoadNothing",
         {clickTitle("周会纪要", 1), typeContent("未保存"), keyInTree(Qt::Key_Up)},
         with(loaded("工作", "周会纪要", "讨论进度"), [](EditorState &s) { s.content = "讨论进度未保存"; }),
         seed(),
         {}},
        // Enter and Space open the selected title as a click does, throwing
        // away what was typed as a click would.
        {"EnterOpensTheSelectedTitle",
         {clickTitle("周会纪要", 1), typeContent("未保存"), keyInTree(Qt::Key_Up), keyInTree(Qt::Key_Return)},
         loaded("工作", "周会纪要", "讨论进度"),
         seed(),
         {}},
        {"KeypadEnterOpensTheSelectedTitle",
         {clickTitle("周会纪要", 1), typeContent("未保存"), keyInTree(Qt::Key_Up), keyInTree(Qt::Key_Enter)},
         loaded("工作", "周会纪要", "讨论进度"),
         seed(),
         {}},
        {"SpaceOpensTheSelectedTitle",
         {clickTitle("周会纪要", 1), typeContent("未保存"), keyInTree(Qt::Key_Up), keyInTree(Qt::Key_Space)},
         loaded("工作", "周会纪要", "讨论进度"),
         seed(),
         {}},
        {"EnterOnACategoryNodeChangesNothing",
         {clickTitle("购物清单"), typeContent("未保存"), clickCategory("工作"), keyInTree(Qt::Key_Return)},
         with(shopping(),
              [](EditorState &s) {
                  // Enter on a category node acts like a click on it and leaves the typed text in
                  // place.
                  s.content = "牛奶\n面包未保存";
                  s.selectedNode = "工作";
              }),
         seed(),
         {}},
        {"ClickOnEmptyTreeWithNothingSelectedChangesNothing", {clickEmptyTreePart()}, idle(), seed(), {}},
        {"ClickOnEmptyTreeLoadsTheSelectedTitleAgain",
         {clickTitle("购物清单"), typeContent("未保存"), clickEmptyTreePart()},
         shopping(),
         seed(),
         {}},
        // Failures: the command ends at the failing step.
        {"LoadThatFindsNoRow",
         {clickTitle("购物清单"), sql("DELETE FROM 笔记 WHERE 编号=3"), clickTitle("购物清单")},
         with(shopping(), [](EditorState &s) { s.heldNote.reset(); }),
         seedWithout(3),
         {nullText}},
        {"ModifyWithoutAHeldNote",
         {clickTitle("购物清单"), sql("DELETE FROM 笔记 WHERE 编号=3"), clickTitle("购物清单"), typeTitle("改"),
          modifyButton()},
         with(shopping(),
              [](EditorState &s) {
                  // The failed modify leaves the typed title in its box.
                  s.title = "购物清单改";
                  // The earlier failed load left the store holding no note, which is why modify
                  // reports closedHolder.
                  s.heldNote.reset();
              }),
         seedWithout(3),
         {nullText, closedHolder}},
        {"DeleteWithoutAHeldNote",
         {clickTitle("购物清单"), sql("DELETE FROM 笔记 WHERE 编号=3"), clickTitle("购物清单"), answer(Yes),
          deleteButton()},
         with(shopping(), [](EditorState &s) { s.heldNote.reset(); }),
         seedWithout(3),
         {nullText, deleteQuestion, closedHolder}},
        {"NoteWithoutADate",
         {clickTitle("无日期")},
         with(idle(),
              [](EditorState &s) {
                  // The load stops at the date error: the category box and the selection change,
                  // but the title and content are not filled and no note is held.
                  s.category = "生活";
                  s.selectedNode = "无日期";
              }),
         seed(),
         {nullDate}},
        // Another copy of the program deleted the shown note: the row after
        // it, of the same title, is never taken for it.
        {"NoteRemovedByAnotherProgramIsNeverReplacedByItsNeighbour",
         {clickTitle("周会纪要"), sql("DELETE FROM 笔记 WHERE 编号=1"), answer(Yes), deleteButton(), modifyButton(),
          answer(Yes), deleteButton()},
         loaded("工作", "周会纪要", "讨论进度"),
         seedWithout(1),
         {deleteQuestion, rowGoneOnDelete, rowGoneOnUpdate, deleteQuestion, rowGoneOnDelete}},
        {"RefusedSaveKeepsTheEditor",
         {refuse("INSERT", "拒绝保存"), newNoteButton(), typeTitle("被拒绝"), saveButton()},
         with(newNote("工作"), [](EditorState &s) { s.title = "被拒绝"; }),
         seed(),
         {"拒绝保存."}},
        {"SaveAgainAfterARefusal",
         {refuse("INSERT", "拒绝保存"), newNoteButton(), typeTitle("被拒绝"), saveButton(), allow(), saveButton()},
         idle(),
         seedPlus("工作", "被拒绝", ""),
         {"拒绝保存."},
         "工作: 周会纪要, 周会纪要, 被拒绝 | 生活: 他说\"你好\", 无日期, 购物清单"},
        {"RefusedModifyKeepsTheEditor",
         {refuse("UPDATE", "拒绝修改"), clickTitle("购物清单"), typeTitle("改"), modifyButton()},
         with(shopping(), [](EditorState &s) { s.title = "购物清单改"; }),
         seed(),
         {"拒绝修改."}},
        {"ModifyAgainAfterARefusal",
         {refuse("UPDATE", "拒绝修改"), clickTitle("购物清单"), typeTitle("改"), modifyButton(), allow(),
          modifyButton()},
         idle(),
         seedChanged(3, [](NoteRow &r) { r.title = "购物清单改"; }),
         {"拒绝修改."},
         "工作: 周会纪要, 周会纪要 | 生活: 他说\"你好\", 无日期, 购物清单改"},
        {"RefusedDeleteKeepsTheEditor",
         {refuse("DELETE", "拒绝删除"), clickTitle("购物清单"), answer(Yes), deleteButton()},
         shopping(),
         seed(),
         {deleteQuestion, "拒绝删除."}},
    };
}

// Reads the rows in key order, so the comparison with a case's rows is by position and a newly
// added row comes last.
Rows rowsOf(const NoteFile &file)
{
    Rows rows;
    for (const QVariantList &r : file.rows("SELECT 编号, 类别, 标题, 内容, 日期 FROM 笔记 ORDER BY 编号"))
        rows.push_back({r[0].toLongLong(), r[1].toString(), r[2].toString(), r[3].toString(), r[4]});
    return rows;
}

// The current local time as the same day count the file stores, so it can be compared with a saved
// date.
double now()
{
    return DateTimeValue::fromDateTime(QDateTime::currentDateTime());
}

class EditorCommands : public ::testing::TestWithParam<Case> {};

}

// Builds a filled file, a prompt script and the windows, runs the case's steps, then checks the
// editor state, the prompts, the stored rows and the tree.
TEST_P(EditorCommands, LeaveTheEditorAndTheFileAsExpected)
{
    const Case &c = GetParam();
    NoteFile file;
    fill(file);
    ScriptedPrompts prompts;
    ProgramWindows windows;
    EditorDriver ui(windows.mainWindow, windows.store);
    ui.show();
    // Start-up itself must raise no prompt; otherwise every expected prompt list would be off by
    // one.
    ASSERT_EQ(prompts.texts(), QStringList());

    World world{ui, file, prompts};
    // `start` and `end` bracket every step, so any save in the sequence falls between them.
    const double start = now();
    for (const Step &step : c.steps)
        step(world);
    const double end = now();
    // Closes a menu left open by a right-click step before the state is read.
    ui.closePopup();

    EXPECT_EQ(ui.state(), c.state);
    EXPECT_EQ(prompts.texts(), c.prompts);
    // Every showing of the delete question must have two buttons, with Yes as the default and No
    // for Escape.
    for (const Prompt &prompt : prompts.shown()) {
        if (prompt.text == deleteQuestion) {
            EXPECT_EQ(prompt.caption, "Quorvane");
            EXPECT_EQ(prompt.icon, Prompt::Icon::None);
            EXPECT_EQ(prompt.buttons, (QList<Prompt::Button>{Yes, No}));
            EXPECT_EQ(prompt.defaultButton, Yes);
            EXPECT_EQ(prompt.escapeButton, No);
            EXPECT_EQ(prompt.owner, nullptr); // centred on the screen
        }
    }

    // A row added by the sequence carries the time of its save.
    Rows stored = rowsOf(file);
    // Asserted rather than expected, so the loop below can index `c.rows` by the stored row's
    // position.
    ASSERT_EQ(stored.size(), c.rows.size());
    for (size_t i = 0; i < stored.size(); ++i) {
        // Key 0 marks a row the sequence added: its key must be above the seed's five and its date
        // within the sequence. After those checks, its key and date are overwritten with the
        // expected ones, so the whole-row comparison below checks only the text fields.
        if (c.rows[i].key == 0) {
            EXPECT_GT(stored[i].key, 5);
            const double saved = stored[i].date.toDouble();
            EXPECT_GE(saved, start);
            EXPECT_LE(saved, end);
            stored[i].key = 0;
            stored[i].date = c.rows[i].date;
        }
    }
    // A null date in `stored` must match a null date in the case; NoteRow's equality keeps null
    // and 0.0 apart.
    EXPECT_EQ(stored, c.rows);
    EXPECT_EQ(ui.tree(), c.tree);
}

// Names each generated test after its case's `name`, so a failure reports which sequence broke.
INSTANTIATE_TEST_SUITE_P(Sequences, EditorCommands, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });
