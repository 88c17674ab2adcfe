/*
 * Drives the category manager dialog through scripted user steps and through outside changes to
 * the note file, then checks its widgets, the stored rows, the main window's category tree and the
 * messages reported. Each Case builds a Program on a fresh NoteFile seeded with categories, notes
 * and SQL, shows the main window and opens the manager from its tool button. The steps then run in
 * order through Program::run, and every field of Expect is compared, defaults included. A second
 * suite renames the category of a note open in the editor, from the manager or by direct SQL, and
 * checks what the editor's modify button saves. A last test checks the dialog's fixed geometry,
 * button defaults and node icons.
 */
#include "tests/support/NoteFile.h"
#include "tests/support/ScriptedPrompts.h"

#include "app/CategoryBox.h"
#include "app/MainWindow.h"
#include "app/ProgramWindows.h"
#include "categories/OneLineLabel.h"
#include "widgets/TreePictures.h"

#include <QApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <optional>

namespace {

// On either store, as the tests run (NoteFile).
const QString refuseRename = NoteFile::refusalTrigger("refuse_rename", "AFTER UPDATE OF 类别", "类别", "名称被拒绝");
// Drops the trigger named refuse_rename, so it is run as a FileSql step in the middle of a case;
// RenameAfterRefusalMovesTheCategorysNotes expects the second press of 修改 to succeed once it has
// run.
const QString allowRename = NoteFile::dropTrigger("refuse_rename", "类别");
// Used only by FailedAddKeepsBoxAndList, which expects the box to keep the typed name and the list
// to stay as it was loaded.
const QString refuseAdd = NoteFile::refusalTrigger("refuse_add", "BEFORE INSERT", "类别", "名称被拒绝");
// The text given to both triggers and the one report the refusing cases expect; a full stop is
// added to it before comparison.
const QString refusal = QStringLiteral("名称被拒绝");

// Builds the exact label text expected when a delete is refused because notes still belong to the
// category, with the count between two fixed parts, then 15 spaces and a carriage return before
// the last part. For example, DeleteRefusedForThreeNotes has three notes in A, so it expects
// notesRemain(3).
QString notesRemain(int count)
{
    return QStringLiteral("该项有") + QString::number(count) + QStringLiteral("条下级内容,不能删除,")
           + QString(15, QLatin1Char(' ')) + QLatin1Char('\r') + QStringLiteral("否则会遗失数据.");
}

// Used as a FileSql step to add a row behind the dialog's back, so the stored table and the listed
// nodes can differ; the name is spliced into the statement as it stands.
QString addCategorySql(const QString &name)
{
    return QStringLiteral("INSERT INTO 类别 (类别) VALUES ('%1')").arg(name);
}

// One thing the user does, or a change another program makes to the file.
struct Step {
    // Each kind has one branch in Program::run; FileSql goes straight to the file and never
    // through a widget.
    enum Kind { Press, ClickNode, ClickBlank, Type, Key, FrameClose, ShowCommand, FileSql } kind;
    QString text; // caption, node text, typed text, target of a key, statement
    // Zero-based count among the nodes whose text matches, so cases with two nodes named "A" can
    // click the second with nth 1.
    int nth = 0;  // which of the nodes with that text
    // Read only by Kind Key, whose text names the target widget by objectName.
    Qt::Key key = Qt::Key_unknown;
};

// The button is found by its caption at the time of the step, so press("修改") only finds the save
// button once a clicked node has turned its caption to 修改.
Step press(const QString &caption) { return {Step::Press, caption}; }
Step clickNode(const QString &text, int nth = 0) { return {Step::ClickNode, text, nth}; }
Step clickBlank() { return {Step::ClickBlank, {}}; }
// Selects all of the name box and types over it.
Step type(const QString &text) { return {Step::Type, text}; }
// The target is an objectName in the dialog, such as "categoryList", "nameBox", "saveButton" or
// "closeButton".
Step key(Qt::Key key, const QString &target) { return {Step::Key, target, 0, key}; }
// Calls close() on the dialog itself rather than pressing a button, as the window frame's close
// does.
Step frameClose() { return {Step::FrameClose, {}}; }
// "分类管理" on the main window's tool bar.
Step showCommand() { return {Step::ShowCommand, {}}; }
// Runs on the file while the program is open; the dialog is not told of the change.
Step fileSql(const QString &sql) { return {Step::FileSql, sql}; }

// The defaults describe a freshly opened dialog: caption 保存, delete disabled, "edt1" in the name
// box, no message and the window shown. Cases override only what differs, and lists left unset
// expect nothing, so a case naming no storedNotes expects no notes at all.
struct Expect {
    QString caption = QStringLiteral("保存");
    bool deleteEnabled = false;
    // InitialNameIsAddedAtOnce shows that pressing 保存 on a fresh dialog stores this text as a
    // category.
    QString nameBox = QStringLiteral("edt1");
    QString message;
    QStringList list;
    QStringList storedCategories;
    QStringList storedNotes; // the category of every note, in stored order
    // Cases expect it to keep the old names while the dialog stays open and to show the new ones
    // only after a close, as MainTreeShowsRenameAfterClose does.
    QStringList mainTree;    // the main window's categories
    // Compared with the texts ScriptedPrompts collected, after withFullStop is applied to each of
    // these.
    QStringList reports;     // the messages of the failures reported, in order
    bool visible = true;
};

// Categories and then notes are inserted in list order, so the stored 编号 order follows the lists;
// fileSql runs after both and before any window exists.
struct Case {
    std::string name;
    QStringList categories;
    // Note i gets the title 标题i and the content 内容.
    QStringList notes; // the category of each note
    QStringList fileSql; // run on the file before the program starts
    QList<Step> steps;
    Expect expect;
};

// Lets gtest print the case name instead of the raw bytes of the struct.
void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

// The program on a fresh note file: the main window shown, the category
// manager opened from it.
class Program {
public:
    // The file is filled before windows.emplace, so the main window and the manager load the
    // seeded rows, and triggers from fileSql are in place before any step runs.
    explicit Program(const Case &c)
    {
        for (const QString &name : c.categories)
            file.addCategory(name);
        for (int i = 0; i < c.notes.size(); ++i)
            file.addNote(c.notes[i], QStringLiteral("标题%1").arg(i), QStringLiteral("内容"));
        for (const QString &sql : c.fileSql)
            file.exec(sql);
        // Being a member declared after file and prompts, windows is destroyed before both of
        // them.
        windows.emplace();
        windows->mainWindow.show();
        showCommand();
    }

    // The dialog belongs to ProgramWindows; the accessors below find its children by objectName,
    // and findChild returns null if a name changes.
    CategoryManagerDialog &box() { return windows->categoryManager; }
    QTreeWidget *list() { return box().findChild<QTreeWidget *>(QStringLiteral("categoryList")); }
    QLineEdit *nameBox() { return box().findChild<QLineEdit *>(QStringLiteral("nameBox")); }
    OneLineLabel *message() { return box().findChild<OneLineLabel *>(QStringLiteral("messageLabel")); }
    QPushButton *saveButton() { return box().findChild<QPushButton *>(QStringLiteral("saveButton")); }
    QPushButton *deleteButton() { return box().findChild<QPushButton *>(QStringLiteral("deleteButton")); }

    // Scans every push button in the dialog; with no match it records a non-fatal failure and
    // returns null, which the caller then passes to QTest::mouseClick.
    QPushButton *button(const QString &caption)
    {
        for (QPushButton *button : box().findChildren<QPushButton *>())
            if (button->text() == caption)
                return button;
        ADD_FAILURE() << "no button " << caption.toStdString();
        return nullptr;
    }

    void showCommand()
    {
        QTest::mouseClick(windows->mainWindow.findChild<QToolButton *>(QStringLiteral("categoryManagerButton")),
                          Qt::LeftButton);
    }

    // Reads column 0 of the top-level items only, since the dialog's list is flat.
    QStringList listTexts()
    {
        QStringList texts;
        for (int i = 0; i < list()->topLevelItemCount(); ++i)
            texts << list()->topLevelItem(i)->text(0);
        return texts;
    }

    // Reads only the model's top-level rows, which are the categories; the notes sit under them,
    // as RenameOfTheOpenNotesCategory shows by expanding row 0.
    QStringList mainTree()
    {
        const QAbstractItemModel *model =
            windows->mainWindow.findChild<QTreeView *>(QStringLiteral("categoryTree"))->model();
        QStringList texts;
        for (int i = 0; i < model->rowCount(); ++i)
            texts << model->index(i, 0).data().toString();
        return texts;
    }

    // Works for both tables because each has a 类别 column, and orders by 编号 so the result follows
    // insertion order.
    QStringList stored(const QString &table)
    {
        QStringList names;
        for (const QVariantList &row : file.rows(QStringLiteral("SELECT 类别 FROM %1 ORDER BY 编号").arg(table)))
            names << row.value(0).toString();
        return names;
    }

    // Ctrl+A and Backspace empty the box first, so type("") leaves it empty, as
    // DeleteWithEmptyBoxDoesNothing needs.
    void typeOver(const QString &text)
    {
        QLineEdit *box = nameBox();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Backspace);
        // Any character at or above 0x80 sends the whole text as a single commit; for example,
        // "生活" and the 40000-character name go in one event, while "   " and "q\"" are typed key
        // by key.
        bool latin = true;
        for (QChar c : text)
            latin = latin && c.unicode() < 0x80;
        if (latin) {
            QTest::keyClicks(box, text);
        } else {
            // Chinese arrives through the input method, not as key presses.
            QInputMethodEvent commit;
            commit.setCommitString(text);
            QApplication::sendEvent(box, &commit);
        }
    }

    void run(const Step &step)
    {
        switch (step.kind) {
        case Step::Press:
            QTest::mouseClick(button(step.text), Qt::LeftButton);
            break;
        case Step::ClickNode: {
            // The post-increment compares the count of earlier matches, so nth 0 takes the first
            // match and nth 1 the second.
            int seen = 0;
            for (int i = 0; i < list()->topLevelItemCount(); ++i) {
                QTreeWidgetItem *node = list()->topLevelItem(i);
                if (node->text(0) == step.text && seen++ == step.nth) {
                    // Clicks the centre of the node's rectangle in viewport coordinates rather
                    // than calling setCurrentItem, so the dialog's click handling runs as it would
                    // for a mouse.
                    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                                      list()->visualItemRect(node).center());
                    // Returns early so the failure below is recorded only when no node matched.
                    return;
                }
            }
            ADD_FAILURE() << "no node " << step.text.toStdString();
            break;
        }
        case Step::ClickBlank:
            // The point sits 20 pixels in from the left and 4 pixels above the viewport's bottom
            // edge; the BlankClick cases expect it to hit no node.
            QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                              QPoint(20, list()->viewport()->height() - 4));
            break;
        case Step::Type:
            typeOver(step.text);
            break;
        case Step::Key:
            // A wrong objectName gives a null target here.
            QTest::keyClick(box().findChild<QWidget *>(step.text), step.key);
            break;
        case Step::FrameClose:
            // FrameCloseReloadsMainView expects the main tree to show the added category after
            // this.
            box().close();
            break;
        case Step::ShowCommand:
            showCommand();
            break;
        // Since the dialog is not told, its list keeps what it loaded until it is reopened, as
        // ShowCommandOnOpenWindowDoesNotReload and ReopenReloadsList show.
        case Step::FileSql:
            file.exec(step.text);
            break;
        }
    }

    // Each Program gets its own file, so no rows carry over between cases.
    NoteFile file;
    // Records the texts of the messages the program reports, in order, for comparison with
    // Expect::reports.
    ScriptedPrompts prompts;
    std::optional<ProgramWindows> windows;
};

const Case cases[] = {
    {"InitialNameIsAddedAtOnce", {}, {}, {}, {press("保存")},
     {.nameBox = "", .list = {"edt1"}, .storedCategories = {"edt1"}, .mainTree = {}}},
    {"AddedCategoryIsListedAndModeStaysAdding", {"工作"}, {}, {}, {press("新增"), type("生活"), press("保存")},
     {.nameBox = "", .list = {"工作", "生活"}, .storedCategories = {"工作", "生活"}, .mainTree = {"工作"}}},
    {"SaveWithEmptyBoxDoesNothing", {"A"}, {}, {}, {press("新增"), fileSql(addCategorySql("B")), press("保存")},
     {.nameBox = "", .list = {"A"}, .storedCategories = {"A", "B"}, .mainTree = {"A"}}},
    {"DeleteWithEmptyBoxDoesNothing", {"A"}, {}, {}, {clickNode("A"), type(""), press("删除")},
     {.caption = "修改", .deleteEnabled = true, .nameBox = "", .list = {"A"}, .storedCategories = {"A"},
      .mainTree = {"A"}}},
    {"SpacesOnlyNameIsStored", {}, {}, {}, {press("新增"), type("   "), press("保存")},
     {.nameBox = "", .list = {"   "}, .storedCategories = {"   "}}},
    // The box has no limit of its own, also beyond Qt's default of 32,767.
    {"LongNameIsStoredWhole", {}, {}, {}, {press("新增"), type(QString(40000, QChar(0x957F))), press("保存")},
     {.nameBox = "", .list = {QString(40000, QChar(0x957F))}, .storedCategories = {QString(40000, QChar(0x957F))}}},
    {"ClickLoadsTheCategoryForEditing", {"A", "B"}, {}, {}, {clickNode("B")},
     {.caption = "修改", .deleteEnabled = true, .nameBox = "B", .list = {"A", "B"},
      .storedCategories = {"A", "B"}, .mainTree = {"A", "B"}}},
    {"ClickEmptiesTheMessage", {"A", "B"}, {"A"}, {}, {clickNode("A"), press("删除"), clickNode("B")},
     {.caption = "修改", .deleteEnabled = true, .nameBox = "B", .list = {"A", "B"},
      .storedCategories = {"A", "B"}, .storedNotes = {"A"}, .mainTree = {"A", "B"}}},
    {"RenameMovesEveryNoteAndStaysEditing", {"工作", "生活"}, {"工作", "生活", "工作"}, {},
     {clickNode("工作"), type("项目"), press("修改")},
     {.caption = "修改", .deleteEnabled = true, .nameBox = "", .list = {"项目", "生活"},
      .storedCategories = {"项目", "生活"}, .storedNotes = {"项目", "生活", "项目"}, .mainTree = {"工作", "生活"}}},
    {"SecondRenameRenamesTheSameRow", {"A", "B"}, {"A", "A"}, {},
     {clickNode("A"), type("C"), press("修改"), type("D"), press("修改")},
     {.caption = "修改", .deleteEnabled = true, .nameBox = "", .list = {"D", "B"},
      .storedCategories = {"D", "B"}, .storedNotes = {"D", "D"}, .mainTree = {"A", "B"}}},
    {"MainTreeShowsRenameAfterClose", {"工作", "生活"}, {"工作"}, {},
     {clickNode("工作"), type("项目"), press("修改"), press("关闭")},
     {.caption = "修改", .deleteEnabled = true, .nameBox = "", .list = {"项目", "生活"},
      .storedCategories = {"项目", "生活"}, .storedNotes = {"项目"}, .mainTree = {"项目", "生活"},
      .visible = false}},
    {"DeleteEmptyCategory", {"A", "B"}, {"B"}, {}, {clickNode("A"), press("删除")},
     {.nameBox = "", .list = {"B"}, .storedCategories = {"B"}, .storedNotes = {"B"}, .mainTree = {"A", "B"}}},
    {"DeleteRefusedForThreeNotes", {"A", "B"}, {"A", "A", "A"}, {}, {clickNode("A"), press("删除")},
     {.nameBox = "", .message = notesRemain(3), .list = {"A", "B"}, .storedCategories = {"A", "B"},
      .storedNotes = {"A", "A", "A"}, .mainTree = {"A", "B"}}},
    {"DeleteActsOnClickedCategoryNotTypedName", {"A", "B"}, {"B"}, {}, {clickNode("A"), type("B"), press("删除")},
     {.nameBox = "", .list = {"B"}, .storedCategories = {"B"}, .storedNotes = {"B"}, .mainTree = {"A", "B"}}},
    {"SameNameTwiceRenameTakesFirstRowAndAllNotes", {"A", "A"}, {"A", "A"}, {},
     {clickNode("A", 1), type("C"), press("修改")},
     {.caption = "修改", .deleteEnabled = true, .nameBox = "", .list = {"C", "A"},
      .storedCategories = {"C", "A"}, .storedNotes = {"C", "C"}, .mainTree = {"A", "A"}}},
    {"SameNameTwiceDeleteCountsAllNotes", {"A", "A"}, {"A", "A"}, {}, {clickNode("A", 1), press("删除")},
     {.nameBox = "", .message = notesRemain(2), .list = {"A", "A"}, .storedCategories = {"A", "A"},
      .storedNotes = {"A", "A"}, .mainTree = {"A", "A"}}},
    {"SameNameTwiceDeleteRemovesFirstRow", {"A", "B", "A"}, {}, {}, {clickNode("A", 1), press("删除")},
     {.nameBox = "", .list = {"B", "A"}, .storedCategories = {"B", "A"}, .mainTree = {"A", "B", "A"}}},
    {"QuoteInNameRenames", {"a\"b"}, {"a\"b"}, {}, {clickNode("a\"b"), type("c\"d"), press("修改")},
     {.caption = "修改", .deleteEnabled = true, .nameBox = "", .list = {"c\"d"}, .storedCategories = {"c\"d"},
      .storedNotes = {"c\"d"}, .mainTree = {"a\"b"}}},
    {"QuoteInNameAddsAndDeletes", {}, {}, {}, {type("q\""), press("保存"), clickNode("q\""), press("删除")},
     {.nameBox = ""}},
    {"QuoteInNameCountsNotes", {"q\""}, {"q\""}, {}, {clickNode("q\""), press("删除")},
     {.nameBox = "", .message = notesRemain(1), .list = {"q\""}, .storedCategories = {"q\""},
      .storedNotes = {"q\""}, .mainTree = {"q\""}}},
    {"KeyboardSelectionLoadsNothing", {"A", "B"}, {}, {}, {clickNode("A"), key(Qt::Key_Down, "categoryList")},
     {.caption = "修改", .deleteEnabled = true, .nameBox = "A", .list = {"A", "B"},
      .storedCategories = {"A", "B"}, .mainTree = {"A", "B"}}},
    {"BlankClickLoadsSelectedNode", {"A", "B"}, {}, {},
     {clickNode("A"), key(Qt::Key_Down, "categoryList"), clickBlank()},
     {.caption = "修改", .deleteEnabled = true, .nameBox = "B", .list = {"A", "B"},
      .storedCategories = {"A", "B"}, .mainTree = {"A", "B"}}},
    {"BlankClickRestoresEditedName", {"A"}, {}, {}, {clickNode("A"), type("X"), clickBlank()},
     {.caption = "修改", .deleteEnabled = true, .nameBox = "A", .list = {"A"}, .storedCategories = {"A"},
      .mainTree = {"A"}}},
    {"BlankClickWithoutSelectionDoesNothing", {"A"}, {}, {}, {clickBlank()},
     {.list = {"A"}, .storedCategories = {"A"}, .mainTree = {"A"}}},
    {"EnterAndEscapePressNothing", {}, {}, {},
     {key(Qt::Key_Return, "saveButton"), key(Qt::Key_Enter, "nameBox"), key(Qt::Key_Escape, "nameBox"),
      key(Qt::Key_Escape, "closeButton")},
     {}},
    {"NewLeavesEditingMode", {"A"}, {}, {}, {clickNode("A"), press("新增")},
     {.nameBox = "", .list = {"A"}, .storedCategories = {"A"}, .mainTree = {"A"}}},
    {"NewEmptiesTheMessage", {"A"}, {"A"}, {}, {clickNode("A"), press("删除"), type("X"), press("新增")},
     {.nameBox = "", .list = {"A"}, .storedCategories = {"A"}, .storedNotes = {"A"}, .mainTree = {"A"}}},
    {"FrameCloseReloadsMainView", {"A"}, {}, {}, {press("新增"), type("B"), press("保存"), frameClose()},
     {.nameBox = "", .list = {"A", "B"}, .storedCategories = {"A", "B"}, .mainTree = {"A", "B"}, .visible = false}},
    {"ReopenKeepsAddingModeBoxAndMessage", {"A", "B"}, {"A", "A", "A"}, {},
     {clickNode("A"), press("删除"), type("X"), press("关闭"), showCommand()},
     {.nameBox = "X", .message = notesRemain(3), .list = {"A", "B"}, .storedCategories = {"A", "B"},
      .storedNotes = {"A", "A", "A"}, .mainTree = {"A", "B"}}},
    {"ReopenKeepsEditingMode", {"A", "B"}, {}, {}, {clickNode("B"), type("X"), frameClose(), showCommand()},
     {.caption = "修改", .deleteEnabled = true, .nameBox = "X", .list = {"A", "B"},
      .storedCategories = {"A", "B"}, .mainTree = {"A", "B"}}},
    {"FailedMainViewReloadIsReportedAndTheWindowHides", {"A"}, {"A"}, {},
     {fileSql("UPDATE 笔记 SET 标题 = NULL"), press("关闭")},
     {.list = {"A"}, .storedCategories = {"A"}, .storedNotes = {"A"}, .mainTree = {"A"},
      .reports = {"Could not convert variant of type (Null) into type (String)"}, .visible = false}},
    {"ShowCommandOnOpenWindowDoesNotReload", {"A"}, {}, {}, {fileSql(addCategorySql("B")), showCommand()},
     {.list = {"A"}, .storedCategories = {"A", "B"}, .mainTree = {"A"}}},
    {"ReopenReloadsList", {"A"}, {}, {}, {fileSql(addCategorySql("B")), frameClose(), showCommand()},
     {.list = {"A", "B"}, .storedCategories = {"A", "B"}, .mainTree = {"A", "B"}}},
    {"FailedRenameChangesNothing", {"A", "B"}, {"A", "A", "B"}, {refuseRename},
     {clickNode("A"), type("C"), fileSql(addCategorySql("Z")), press("修改")},
     {.caption = "修改", .deleteEnabled = true, .nameBox = "C", .list = {"A", "B"},
      .storedCategories = {"A", "B", "Z"}, .storedNotes = {"A", "A", "B"}, .mainTree = {"A", "B"},
      .reports = {refusal}}},
    {"RenameAfterRefusalMovesTheCategorysNotes", {"A", "B"}, {"A", "A", "B"}, {refuseRename},
     {clickNode("A"), type("C"), press("修改"), fileSql(allowRename), press("修改")},
     {.caption = "修改", .deleteEnabled = true, .nameBox = "", .list = {"C", "B"},
      .storedCategories = {"C", "B"}, .storedNotes = {"C", "C", "B"}, .mainTree = {"A", "B"},
      .reports = {refusal}}},
    {"DeleteAfterRefusedRenameCountsTheCategorysNotes", {"A", "B"}, {"A", "A", "B"}, {refuseRename},
     {clickNode("A"), type("C"), press("修改"), press("删除")},
     {.nameBox = "", .message = notesRemain(2), .list = {"A", "B"}, .storedCategories = {"A", "B"},
      .storedNotes = {"A", "A", "B"}, .mainTree = {"A", "B"}, .reports = {refusal}}},
    {"FailedAddKeepsBoxAndList", {"A"}, {}, {refuseAdd},
     {press("新增"), type("N"), fileSql("UPDATE 类别 SET 类别='A2'"), press("保存")},
     {.nameBox = "N", .list = {"A"}, .storedCategories = {"A2"}, .mainTree = {"A"}, .reports = {refusal}}},
    {"ClickOnVanishedCategoryLoadsNothing", {"A", "B"}, {}, {},
     {fileSql("DELETE FROM 类别 WHERE 类别='A'"), clickNode("A")},
     {.list = {"A", "B"}, .storedCategories = {"B"}, .mainTree = {"A", "B"},
      .reports = {"Could not convert variant of type (Null) into type (String)"}}},
};

class CategoryManager : public ::testing::TestWithParam<Case> {};

TEST_P(CategoryManager, EventSequence)
{
    const Case &c = GetParam();
    // A new Program for each case, so windows, file and prompts all start fresh.
    Program program(c);
    for (const Step &step : c.steps)
        program.run(step);

    const Expect &e = c.expect;
    // Every field is compared, even those a case left at its default.
    EXPECT_EQ(program.saveButton()->text(), e.caption);
    EXPECT_EQ(program.deleteButton()->isEnabled(), e.deleteEnabled);
    EXPECT_EQ(program.nameBox()->text(), e.nameBox);
    EXPECT_EQ(program.message()->text(), e.message);
    EXPECT_EQ(program.listTexts(), e.list);
    EXPECT_EQ(program.stored(QStringLiteral("类别")), e.storedCategories);
    EXPECT_EQ(program.stored(QStringLiteral("笔记")), e.storedNotes);
    EXPECT_EQ(program.mainTree(), e.mainTree);
    QStringList reports;
    // Applies withFullStop to each expected text, matching the form in which prompts records them.
    for (const QString &message : e.reports)
        reports << withFullStop(message);
    EXPECT_EQ(program.prompts.texts(), reports);
    EXPECT_EQ(program.box().isVisible(), e.visible);
}

// Names each instance after Case::name, so a single case can be picked by filter.
INSTANTIATE_TEST_SUITE_P(Sequences, CategoryManager, ::testing::ValuesIn(cases),
                         [](const auto &info) { return info.param.name; });

// The note open in the editor while its category is renamed, the manager
// still open beside it. Renamed here, the note moved with its category, and
// 修改 saves the typed text under the new name; renamed by another program,
// 修改 is refused by the row check as before and writes nothing.
struct RenameWhileOpen {
    std::string name;
    // True renames through the manager's steps; false runs two UPDATE statements on the file
    // directly.
    bool byTheManager;
    QString shownCategory; // the editor's category after the rename
    QStringList reports;
    QStringList storedNotes; // category|title|content, in stored order
};

void PrintTo(const RenameWhileOpen &c, std::ostream *out) { *out << c.name; }

class RenameOfTheOpenNotesCategory : public ::testing::TestWithParam<RenameWhileOpen> {};

TEST_P(RenameOfTheOpenNotesCategory, DecidesWhatModifySaves)
{
    const RenameWhileOpen &c = GetParam();
    // Two categories with one note each; note 0, titled 标题0, belongs to 工作.
    Program program(Case{c.name, {"工作", "生活"}, {"工作", "生活"}, {}, {}, {}});
    MainWindow &main = program.windows->mainWindow;
    auto *tree = main.findChild<QTreeView *>(QStringLiteral("categoryTree"));
    // Row 0 is 工作; it is expanded and its first child, note 标题0, is selected, then opened in the
    // editor.
    const QModelIndex work = tree->model()->index(0, 0);
    tree->expand(work);
    tree->setCurrentIndex(tree->model()->index(0, 0, work));
    main.openSelectedTitle();
    auto *content = main.findChild<QPlainTextEdit *>(QStringLiteral("contentBox"));
    // ASSERT stops the test if the wrong note was opened.
    ASSERT_EQ(content->toPlainText(), QStringLiteral("内容"));
    // The content is changed in the editor but not yet saved.
    content->setPlainText(QStringLiteral("改名后仍要保存的内容"));

    if (c.byTheManager) {
        program.run(clickNode(QStringLiteral("工作")));
        program.run(type(QStringLiteral("项目")));
        program.run(press(QStringLiteral("修改")));
    } else {
        // Both tables are updated outside the program, notes first and then the category.
        program.file.exec(QStringLiteral("UPDATE 笔记 SET 类别 = '项目' WHERE 类别 = '工作'"));
        program.file.exec(QStringLiteral("UPDATE 类别 SET 类别 = '项目' WHERE 类别 = '工作'"));
    }
    // The manager stays open, which matches the Sequences cases where the main tree is not yet
    // reloaded.
    ASSERT_TRUE(program.box().isVisible());
    auto *modify = main.findChild<QPushButton *>(QStringLiteral("modifyButton"));
    ASSERT_TRUE(modify->isVisible());
    EXPECT_EQ(main.findChild<CategoryBox *>(QStringLiteral("categoryBox"))->shownText(), c.shownCategory);
    QTest::mouseClick(modify, Qt::LeftButton);
    // The screenshot is saved beside the file for viewing and is never compared.
    main.grab().save(QDir(program.file.dir()).filePath(QStringLiteral("main-after-modify.png")));

    EXPECT_EQ(program.prompts.texts(), c.reports);
    QStringList notes;
    // Each row is joined as category|title|content, the same form as storedNotes.
    for (const QVariantList &row : program.file.rows(QStringLiteral("SELECT 类别, 标题, 内容 FROM 笔记 ORDER BY 编号")))
        notes << row.value(0).toString() + u'|' + row.value(1).toString() + u'|' + row.value(2).toString();
    EXPECT_EQ(notes, c.storedNotes);
}

// ByAnotherProgram expects the modify to be refused with that report and the note's content left
// as 内容.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenameOfTheOpenNotesCategory,
    ::testing::Values(
        RenameWhileOpen{"ByTheManager", true, QStringLiteral("项目"), {},
                        {"项目|标题0|改名后仍要保存的内容", "生活|标题1|内容"}},
        RenameWhileOpen{"ByAnotherProgram", false, QStringLiteral("工作"),
                        {"Row cannot be located for updating. Some values may have been changed since it was last read."},
                        {"项目|标题0|内容", "生活|标题1|内容"}}),
    [](const auto &info) { return info.param.name; });

TEST(CategoryManagerWindow, LayoutAndLook)
{
    Program program(Case{"look", {"工作", "生活", "一个很长很长的类别名称"}, {"工作", "工作", "工作"}, {}, {}, {}});
    CategoryManagerDialog &box = program.box();
    EXPECT_EQ(box.windowTitle(), "管理");
    // The minimum and maximum sizes are equal, so the size cannot change.
    EXPECT_EQ(box.size(), QSize(434, 287));
    EXPECT_EQ(box.minimumSize(), box.maximumSize());
    EXPECT_EQ(program.list()->accessibleName(), "类别");
    EXPECT_EQ(program.nameBox()->accessibleName(), "类别名称");
    EXPECT_EQ(program.list()->geometry(), QRect(1, 1, 129, 183));
    EXPECT_EQ(program.message()->geometry(), QRect(145, 96, 200, 73));
    for (QPushButton *button : box.findChildren<QPushButton *>()) {
        // No button is default or auto-default, which matches EnterAndEscapePressNothing where
        // Enter presses nothing.
        EXPECT_FALSE(button->autoDefault()) << button->objectName().toStdString();
        EXPECT_FALSE(button->isDefault()) << button->objectName().toStdString();
    }
    // Every node shows the closed folder, selected or not.
    const QImage folder = TreePictures::picture(TreePicture::ClosedFolder).toImage();
    for (int i = 0; i < program.list()->topLevelItemCount(); ++i) {
        const QIcon icon = program.list()->topLevelItem(i)->icon(0);
        // Both Normal and Selected modes are checked against the same closed-folder image.
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Selected})
            EXPECT_EQ(icon.pixmap(QSize(24, 24), mode).toImage(), folder);
    }

    // As a refused delete leaves it, with a node selected by the keyboard.
    program.run(clickNode("工作"));
    program.run(press("删除"));
    program.run(type("新类别"));
    program.run(key(Qt::Key_Down, "categoryList"));
    EXPECT_EQ(program.message()->text(), notesRemain(3));
    // Handles pending events before grab, so queued repaints show in the saved image.
    QCoreApplication::processEvents();
    box.grab().save(QDir(program.file.dir()).filePath("category-manager.png"));
}

}
