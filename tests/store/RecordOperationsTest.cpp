// The record operations of the note store's datasets on a real file:
// their effects, the rows they leave in the file and their exact messages.
#include "tests/store/StoreDatasets.h"
#include "tests/support/NoteFile.h"

#include "common/Failure.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// One scenario runs the steps against fresh datasets and a fresh file. It then compares the
// message of any Failure with the expected one and runs the optional check afterwards.
struct Case {
    const char *name;
    std::function<void(StoreDatasets &, const NoteFile &)> steps;
    QString failure; // the message the last step fails with; empty: none
    // When this is left empty, the check is skipped.
    std::function<void(StoreDatasets &, const NoteFile &)> check = {};
    friend void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }
};

const QString byTitle = QStringLiteral("select * from 笔记 where 标题=?");

class RecordOperations : public ::testing::TestWithParam<Case> {};

TEST_P(RecordOperations, EffectsAndMessages)
{
    NoteFile file;
    file.addCategory("工作");
    // Dates are day counts, so 40000.25 is 06:00 on that day.
    file.addNote("工作", "甲", "一", 40000.25);
    // Content is NULL here, to test reading a missing content value.
    file.addNote("工作", "乙", QVariant(), 40001.5);   // content without a value
    // The two notes with the same title test which row a delete or an edit reaches. Together with
    // the untitled note, that makes three notes in this category.
    file.addNote("生活", "同名", "第一条", 40002.0);
    file.addNote("生活", "同名", "第二条", 40003.0);
    // Title and date are both NULL, so reading either one fails.
    file.addNote("生活", QVariant(), "无标题", QVariant()); // title and date without a value
    StoreDatasets data;
    const Case &c = GetParam();
    QString failure;
    // Only Failure is caught. Any other exception fails the test outright.
    try {
        c.steps(data, file);
    } catch (const Failure &f) {
        failure = f.message();
    }
    // An expected empty string means no Failure may be thrown.
    EXPECT_EQ(failure, c.failure);
    if (c.check)
        c.check(data, file);
}

// State and field errors carry the dataset's name and a colon before the text. Errors from
// converting values and from locating a row come without that prefix.
const Case cases[] = {
    {"ReadingANeverOpenedDatasetNamesTheField",
     [](StoreDatasets &d, const NoteFile &) { d.categories.fieldText("类别"); },
     "LB: Field '类别' not found"},
    {"MovingInAClosedDataset",
     [](StoreDatasets &d, const NoteFile &) { d.categories.first(); },
     "LB: Cannot perform this operation on a closed dataset"},
    {"CountingAClosedDataset",
     [](StoreDatasets &d, const NoteFile &) { d.allNotes.rowCount(); },
     "BZ: Cannot perform this operation on a closed dataset"},
    {"InsertingIntoAClosedDataset",
     [](StoreDatasets &d, const NoteFile &) { d.allNotes.insert(); },
     "BZ: Cannot perform this operation on a closed dataset"},
    {"EditingAClosedDataset",
     [](StoreDatasets &d, const NoteFile &) { d.treeNote.edit(); },
     "ADOQuery1: Cannot perform this operation on a closed dataset"},
    {"WritingWhileBrowsing",
     [](StoreDatasets &d, const NoteFile &) { d.categories.open(); d.categories.setField("类别", "x"); },
     "LB: Dataset not in edit or insert mode"},
    {"WritingAFieldTheTableLacks",
     [](StoreDatasets &d, const NoteFile &) { d.allNotes.open(); d.allNotes.insert(); d.allNotes.setField("无此字段", "x"); },
     "BZ: Field '无此字段' not found"},
    {"ReadingTheHiddenKeyIsNotAField",
     [](StoreDatasets &d, const NoteFile &) { d.categories.open(); d.categories.fieldText("编号"); },
     "LB: Field '编号' not found"},
    {"DeletingInAnEmptyResult",
     [](StoreDatasets &d, const NoteFile &) { d.treeNote.setStatement(byTitle, {"无此标题"}); d.treeNote.open(); d.treeNote.deleteRow(); },
     "ADOQuery1: Cannot perform this operation on an empty dataset",
     [](StoreDatasets &, const NoteFile &f) { EXPECT_EQ(f.scalar("SELECT count(*) FROM 笔记").toInt(), 5); }},
    {"ReadingTextWithoutARow",
     [](StoreDatasets &d, const NoteFile &) { d.treeNote.setStatement(byTitle, {"无此标题"}); d.treeNote.open(); d.treeNote.fieldText("内容"); },
     "Could not convert variant of type (Null) into type (String)"},
    {"ReadingADateWithoutAValue",
     [](StoreDatasets &d, const NoteFile &) { d.treeNote.setStatement("select * from 笔记 where 内容=?", {"无标题"}); d.treeNote.open(); d.treeNote.fieldDateTime("日期"); },
     "Could not convert variant of type (Null) into type (Double)"},
    {"ReadingATitleWithoutAValue",
     [](StoreDatasets &d, const NoteFile &) { d.treeNote.setStatement("select * from 笔记 where 内容=?", {"无标题"}); d.treeNote.open(); d.treeNote.fieldText("标题"); },
     "Could not convert variant of type (Null) into type (String)"},
    {"ContentWithoutAValueReadsAsEmptyText",
     [](StoreDatasets &d, const NoteFile &) {
         d.treeNote.setStatement(byTitle, {"乙"});
         d.treeNote.open();
         // Unlike a NULL title, which fails to convert, NULL content reads as empty text.
         EXPECT_EQ(d.treeNote.fieldText("内容"), QString(""));
     },
     ""},
    {"InsertThenEditStoresOneRow",
     [](StoreDatasets &d, const NoteFile &) {
         d.allNotes.open();
         d.allNotes.insert();
         // edit while inserting keeps the new row, so a single post stores one row and the count
         // becomes 6.
         d.allNotes.edit();
         d.allNotes.setField("类别", "工作");
         d.allNotes.setField("日期", 45000.5);
         d.allNotes.setField("标题", "新");
         d.allNotes.setField("内容", "");
         d.allNotes.post();
         EXPECT_EQ(d.allNotes.rowCount(), 6);
         EXPECT_EQ(d.allNotes.fieldText("标题"), QString("新"));
     },
     "",
     [](StoreDatasets &, const NoteFile &f) {
         EXPECT_EQ(f.rows("SELECT 类别, 日期, 内容 FROM 笔记 WHERE 标题='新'"),
                   (QList<QVariantList>{{QString("工作"), 45000.5, QString("")}}));
     }},
    {"ASnapshotKeepsCountingADeletedRowUntilReread",
     [](StoreDatasets &d, const NoteFile &) {
         d.allNotes.open();
         d.treeNote.setStatement(byTitle, {"甲"});
         d.treeNote.open();
         d.treeNote.deleteRow();
         // The snapshot from the first open still counts 5 after another dataset deletes a row.
         // Only reread brings it to 4.
         EXPECT_EQ(d.allNotes.rowCount(), 5);
         d.allNotes.reread();
         EXPECT_EQ(d.allNotes.rowCount(), 4);
     },
     ""},
    {"OpeningAnOpenDatasetReadsNothingNew",
     [](StoreDatasets &d, const NoteFile &f) {
         d.categories.open();
         f.addCategory("新类");
         // A second open on an open dataset reads nothing again, so the category added in between
         // is not counted.
         d.categories.open();
         EXPECT_EQ(d.categories.rowCount(), 1);
     },
     ""},
    {"DeletingOneOfTwoNotesOfOneTitleDeletesTheFirstOnly",
     [](StoreDatasets &d, const NoteFile &) {
         d.treeNote.setStatement(byTitle, {"同名"});
         d.treeNote.open();
         EXPECT_EQ(d.treeNote.rowCount(), 2);
         EXPECT_EQ(d.treeNote.fieldText("内容"), QString("第一条"));
         // Only the current, first row is deleted, and the next row becomes current.
         d.treeNote.deleteRow();
         EXPECT_EQ(d.treeNote.fieldText("内容"), QString("第二条"));
     },
     "",
     [](StoreDatasets &, const NoteFile &f) {
         EXPECT_EQ(f.rows("SELECT 内容 FROM 笔记 WHERE 标题='同名'"), (QList<QVariantList>{{QString("第二条")}}));
     }},
    {"PostingAnEditChangesExactlyTheHeldRow",
     [](StoreDatasets &d, const NoteFile &) {
         d.treeNote.setStatement(byTitle, {"同名"});
         d.treeNote.open();
         d.treeNote.edit();
         d.treeNote.setField("内容", "改过");
         d.treeNote.post();
     },
     "",
     [](StoreDatasets &, const NoteFile &f) {
         // Only the held row changes, and its date 40002.0 keeps its value.
         EXPECT_EQ(f.rows("SELECT 内容, 日期 FROM 笔记 WHERE 标题='同名' ORDER BY 编号"),
                   (QList<QVariantList>{{QString("改过"), 40002.0}, {QString("第二条"), 40003.0}}));
     }},
    {"PostingAnEditOfARowDeletedMeanwhileFails",
     [](StoreDatasets &d, const NoteFile &f) {
         d.treeNote.setStatement(byTitle, {"甲"});
         d.treeNote.open();
         f.exec("DELETE FROM 笔记 WHERE 标题='甲'");
         d.treeNote.edit();
         d.treeNote.setField("内容", "改过");
         // The row was deleted through another connection after the open. The post finds no row to
         // update, and the dataset stays in Editing.
         d.treeNote.post();
     },
     "Row cannot be located for updating. Some values may have been changed since it was last read.",
     [](StoreDatasets &d, const NoteFile &f) {
         EXPECT_EQ(d.treeNote.state(), Dataset::State::Editing);
         // Five notes minus the one deleted behind the dataset leaves 4.
         EXPECT_EQ(f.scalar("SELECT count(*) FROM 笔记").toInt(), 4);
     }},
    {"ARefusedPostStaysInsertingAndChangesNothing",
     [](StoreDatasets &d, const NoteFile &f) {
         // The trigger's own text becomes the Failure message.
         f.exec(NoteFile::refusalTrigger("refuse", "BEFORE INSERT", "笔记", "不接受"));
         d.allNotes.open();
         d.allNotes.insert();
         d.allNotes.setField("标题", "新");
         d.allNotes.post();
     },
     "不接受",
     [](StoreDatasets &d, const NoteFile &f) {
         // After the refused post the dataset stays Inserting with the typed value kept, and the
         // file still holds 5 notes.
         EXPECT_EQ(d.allNotes.state(), Dataset::State::Inserting);
         EXPECT_EQ(d.allNotes.fieldText("标题"), QString("新"));
         EXPECT_EQ(f.scalar("SELECT count(*) FROM 笔记").toInt(), 5);
     }},
    {"DeleteWhileInsertingDropsTheNewRowOnly",
     [](StoreDatasets &d, const NoteFile &) {
         d.allNotes.open();
         d.allNotes.insert();
         // Deleting while inserting discards the unsaved row and returns to Browsing, without
         // removing any stored note.
         d.allNotes.deleteRow();
         EXPECT_EQ(d.allNotes.state(), Dataset::State::Browsing);
     },
     "",
     [](StoreDatasets &, const NoteFile &f) { EXPECT_EQ(f.scalar("SELECT count(*) FROM 笔记").toInt(), 5); }},
    {"ExecuteChangesEveryMatchingRowAndLeavesTheDatasetClosed",
     [](StoreDatasets &d, const NoteFile &) {
         // The new value contains a double quote and is bound as a parameter.
         d.categoryNotes.setStatement("update 笔记 Set 类别=? where 类别=?", {"新\"类", "生活"});
         d.categoryNotes.execute();
         EXPECT_FALSE(d.categoryNotes.isOpen());
     },
     "",
     [](StoreDatasets &, const NoteFile &f) {
         // That category held three notes, the two with the same title and the untitled one, so
         // all 3 are moved.
         EXPECT_EQ(f.scalar("SELECT count(*) FROM 笔记 WHERE 类别='新\"类'").toInt(), 3);
     }},
    {"AStatementTheEngineRejectsCarriesItsMessage",
     [](StoreDatasets &d, const NoteFile &) { d.searchResults.setStatement("select * from 无此表 where 1=1"); d.searchResults.open(); },
     NoteFile::onPostgresql() ? "relation \"无此表\" does not exist" : "no such table: 无此表",
     [](StoreDatasets &d, const NoteFile &) { EXPECT_FALSE(d.searchResults.isOpen()); }},
    {"ValuesWithQuotesAndLineBreaksAreFoundByEquality",
     [](StoreDatasets &d, const NoteFile &f) {
         f.addNote("引\"号类", "It's \"quoted\"\r\n第二行", "x");
         // The quotes and the CR LF pass as a bound value and still match by equality.
         d.treeNote.setStatement(byTitle, {"It's \"quoted\"\r\n第二行"});
         d.treeNote.open();
         EXPECT_EQ(d.treeNote.rowCount(), 1);
         EXPECT_EQ(d.treeNote.fieldText("类别"), QString("引\"号类"));
     },
     ""},
    {"ACountedDatasetCanStillBeBrowsed",
     [](StoreDatasets &d, const NoteFile &) {
         d.allNotes.open();
         d.allNotes.insert();
         d.allNotes.setField("标题", "新");
         d.allNotes.post();
         d.allNotes.first();
         QStringList titles;
         for (int i = 0; i < d.allNotes.rowCount(); ++i) {
             titles << d.allNotes.fieldText("内容");
             d.allNotes.next();
         }
         // NULL content reads as "" for the second note, and so does the new row, whose content
         // was never set.
         EXPECT_EQ(titles, (QStringList{"一", "", "第一条", "第二条", "无标题", ""}));
     },
     ""},
    {"MovingPastTheLastRowStaysOnIt",
     [](StoreDatasets &d, const NoteFile &) {
         d.treeNote.setStatement(byTitle, {"同名"});
         d.treeNote.open();
         // The result has two rows, so the second next already goes past the last row yet leaves
         // the second row current.
         d.treeNote.next();
         d.treeNote.next();
         EXPECT_EQ(d.treeNote.fieldText("内容"), QString("第二条"));
     },
     ""},
};

// Each test is named after its case's name.
INSTANTIATE_TEST_SUITE_P(Dataset, RecordOperations, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

}
