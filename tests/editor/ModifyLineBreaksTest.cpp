// "修改" writes back what the user did not touch byte for byte, and keeps a
// note's line breaks in what the user edited. Notes brought over from the
// Windows edition break lines with CR LF, some with a lone CR; the boxes
// show every kind as a new line.
#include "tests/editor/EditorDriver.h"
#include "tests/support/NoteFile.h"
#include "tests/support/ScriptedPrompts.h"

#include "app/ProgramWindows.h"

#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

// One case: a note as it is stored, the edit made to it in the editor, and the bytes expected in
// the file after "修改". storedCategory defaults to the category the note is created in, so only a
// case that picks another category sets it.
struct LineBreakCase {
    std::string name;
    QString title;
    QString content;
    std::function<void(EditorDriver &, MainWindow &)> edit;
    QString storedTitle;
    QString storedContent;
    QString storedCategory = QStringLiteral("工作");
};

// Lets gtest name a case by its name instead of printing the strings and the std::function.
void PrintTo(const LineBreakCase &c, std::ostream *out) { *out << c.name; }

// Touches nothing, so "修改" must write back exactly the stored title and content.
void noEdit(EditorDriver &, MainWindow &) {}

// The text is captured by value because the returned function is kept in the suite's parameters
// long after this call returns.
std::function<void(EditorDriver &, MainWindow &)> appendToTitle(const QString &text)
{
    return [text](EditorDriver &ui, MainWindow &) { ui.appendToTitle(text); };
}

std::function<void(EditorDriver &, MainWindow &)> appendToContent(const QString &text)
{
    return [text](EditorDriver &ui, MainWindow &) { ui.appendToContent(text); };
}

class ModifiedNote : public testing::TestWithParam<LineBreakCase> {};

// The categories and the note are in the file before the windows are built, so the program finds
// them when it opens that file. key is used to read back this note's own row.
TEST_P(ModifiedNote, KeepsWhatWasNotEditedAndTheNotesLineBreaks)
{
    const LineBreakCase &c = GetParam();
    NoteFile file;
    file.addCategory("工作");
    file.addCategory("生活");
    const qint64 key = file.addNote("工作", c.title, c.content);
    ScriptedPrompts prompts;
    ProgramWindows windows;
    EditorDriver ui(windows.mainWindow, windows.store);
    ui.show();

    ui.clickTitle(c.title);
    c.edit(ui, windows.mainWindow);
    ui.pressModify();

    // Modify must finish without any message box.
    EXPECT_EQ(prompts.texts(), QStringList());
    // Title and content are cast to BLOB so their raw UTF-8 bytes are compared. At that level CR,
    // CR LF and LF differ, even where the boxes show them alike.
    const QList<QVariantList> rows =
        file.rows("SELECT CAST(标题 AS BLOB), CAST(内容 AS BLOB), 类别 FROM 笔记 WHERE 编号 = ?", {key});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].toByteArray(), c.storedTitle.toUtf8());
    EXPECT_EQ(rows[0][1].toByteArray(), c.storedContent.toUtf8());
    EXPECT_EQ(rows[0][2].toString(), c.storedCategory);
}

// The CR LF and lone-CR forms, each used both as the stored note and as what must come back.
const QString crLfTitle = QStringLiteral("两行\r\n标题");
const QString crLfContent = QStringLiteral("第一行\r\n第二行\r\n");
const QString crTitle = QStringLiteral("甲\r乙");
const QString crContent = QStringLiteral("一\r二\r\r三");
// No-break space, U+2028, U+2029 and tab: characters that a text box's plain text can give back
// changed, yet must be stored as they were.
const QString special = QStringLiteral("不换行\u00A0空格\u2028分隔\u2029段落\t制表");

// An untouched title or content comes back byte for byte. An edited one takes the note's single
// line-break style. For example, crLfContent plus "\n新行" is stored as "第一行\r\n第二行\r\n\r\n新行", and
// a content with no breaks takes the title's CR LF. A note whose breaks are mixed, once edited, is
// stored with LF as the box shows it.
INSTANTIATE_TEST_SUITE_P(
    Notes, ModifiedNote,
    testing::Values(
        LineBreakCase{"CrLfNoteOnlyItsCategoryChanged", crLfTitle, crLfContent,
                      [](EditorDriver &ui, MainWindow &) { ui.pickCategory("生活"); }, crLfTitle, crLfContent,
                      "生活"},
        LineBreakCase{"LoneCrNoteUntouched", crTitle, crContent, noEdit, crTitle, crContent},
        LineBreakCase{"MixedNoteUntouched", "a\r\nb", "c\rd\ne\r\n", noEdit, "a\r\nb", "c\rd\ne\r\n"},
        LineBreakCase{"SpecialCharactersUntouched", "标题", special, noEdit, "标题", special},
        LineBreakCase{"MixedNoteTypedThenUndone", "标题", "a\r\nb\rc",
                      [](EditorDriver &ui, MainWindow &form) {
                          // Typing then Ctrl+Z leaves the box as it was loaded. The mixed breaks
                          // must then still come back as if nothing had been typed.
                          ui.appendToContent("多余");
                          QTest::keyClick(form.findChild<QPlainTextEdit *>("contentBox"), Qt::Key_Z,
                                          Qt::ControlModifier);
                      },
                      "标题", "a\r\nb\rc"},
        LineBreakCase{"CrLfNoteContentEdited", crLfTitle, crLfContent, appendToContent("\n新行"), crLfTitle,
                      "第一行\r\n第二行\r\n\r\n新行"},
        LineBreakCase{"LoneCrNoteTitleEdited", crTitle, crContent, appendToTitle("\n丙"), "甲\r乙\r丙", crContent},
        LineBreakCase{"CrLfTitleOnlyWithAnEditedContent", "标题\r\n第二行", "一行", appendToContent("\n两行"),
                      "标题\r\n第二行", "一行\r\n两行"},
        LineBreakCase{"LfNoteEdited", "标题", "a\nb", appendToContent("\nc"), "标题", "a\nb\nc"},
        LineBreakCase{"NoteWithoutLineBreaksEdited", "标题", "一行", appendToContent("\n二行"), "标题",
                      "一行\n二行"},
        LineBreakCase{"MixedNoteEditedTakesTheBoxesLineBreaks", "标题", "a\r\nb\rc", appendToContent("\nd"), "标题",
                      "a\nb\nc\nd"}),
    [](const testing::TestParamInfo<LineBreakCase> &info) { return info.param.name; });

} // namespace
