// The record operations of the data module's datasets on a real file:
// their effects, the rows they leave in the file and their exact messages.
#include "NoteFile.h"

#include "store/Failure.h"
#include "store/Unit2.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// check runs after steps whether or not they threw. An empty failure means the steps must finish
// without a Failure.
struct Case {
    const char *name;
    std::function<void(TData &, const NoteFile &)> steps;
    QString failure; // the message the last step fails with; empty: none
    std::function<void(TData &, const NoteFile &)> check = {};
    friend void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }
};

// Message handler given to TData that drops every message.
void ignoreFailure(const QString &) {}

const QString byTitle = QStringLiteral("select * from 笔记 where 标题=?");

class RecordOperations : public ::testing::TestWithParam<Case> {};

TEST_P(RecordOperations, EffectsAndMessages)
{
    // The counts in the cases refer to these five notes: two of them share the title 同名, and three
    // have category 生活.
    NoteFile file;
    file.addCategory("工作");
    file.addNote("工作", "甲", "一", 40000.25);
    file.addNote("工作", "乙", QVariant(), 40001.5);   // content without a value
    file.addNote("生活", "同名", "第一条", 40002.0);
    file.addNote("生活", "同名", "第二条", 40003.0);
    file.addNote("生活", QVariant(), "无标题", QVariant()); // title and date without a value
    TData data(&ignoreFailure);
    const Case &c = GetParam();
    QString failure;
    // Only a Failure is caught. Any other exception fails the test outright.
    try {
        c.steps(data, file);
    } catch (const Failure &f) {
        failure = f.message();
    }
    EXPECT_EQ(failure, c.failure);
    if (c.check)
        c.check(data, file);
}

const Case cases[] = {
    {"ReadingANeverOpenedDatasetNamesTheField",
     [](TData &d, const NoteFile &) { d.LB.fieldText("类别"); },
     "LB: Field '类别' not found"},
    {"MovingInAClosedDataset",
     [](TData &d, const NoteFile &) { d.LB.first(); },
     "LB: Cannot perform this operation on a closed dataset"},
    {"CountingAClosedDataset",
     [](TData &d, const NoteFile &) { d.BZ.rowCount(); },
     "BZ: Cannot perform this operation on a closed dataset"},
    {"InsertingIntoAClosedDataset",
     [](TData &d, const NoteFile &) { d.BZ.insert(); },
     "BZ: Cannot perform this operation on a closed dataset"},
    {"EditingAClosedDataset",
     [](TData &d, const NoteFile &) { d.ADOQuery1.edit(); },
     "ADOQuery1: Cannot perform this operation on a closed dataset"},
    {"WritingWhileBrowsing",
     [](TData &d, const NoteFile &) { d.LB.open(); d.LB.setField("类别", "x"); },
     "LB: Dataset not in edit or insert mode"},
    {"WritingAFieldTheTableLacks",
     [](TData &d, const NoteFile &) { d.BZ.open(); d.BZ.insert(); d.BZ.setField("无此字段", "x"); },
     "BZ: Field '无此字段' not found"},
    {"ReadingTheHiddenKeyIsNotAField",
     [](TData &d, const NoteFile &) { d.LB.open(); d.LB.fieldText("编号"); },
     "LB: Field '编号' not found"},
    {"DeletingInAnEmptyResult",
     [](TData &d, const NoteFile &) { d.ADOQuery1.setStatement(byTitle, {"无此标题"}); d.ADOQuery1.open(); d.ADOQuery1.deleteRow(); },
     "ADOQuery1: Cannot perform this operation on an empty dataset",
     [](TData &, const NoteFile &f) { EXPECT_EQ(f.scalar("SELECT count(*) FROM 笔记").toInt(), 5); }},
    {"ReadingTextWithoutARow",
     [](TData &d, const NoteFile &) { d.ADOQuery1.setStatement(byTitle, {"无此标题"}); d.ADOQuery1.open(); d.ADOQuery1.fieldText("内容"); },
     "Could not convert variant of type (Null) into type (String)"},
    {"ReadingADateWithoutAValue",
     [](TData &d, const NoteFile &) { d.ADOQuery1.setStatement("select * from 笔记 where 内容=?", {"无标题"}); d.ADOQuery1.open(); d.ADOQuery1.fieldDateTime("日期"); },
     "Could not convert variant of type (Null) into type (Double)"},
    {"ReadingATitleWithoutAValue",
     [](TData &d, const NoteFile &) { d.ADOQuery1.setStatement("select * from 笔记 where 内容=?", {"无标题"}); d.ADOQuery1.open(); d.ADOQuery1.fieldText("标题"); },
     "Could not convert variant of type (Null) into type (String)"},
    {"ContentWithoutAValueReadsAsEmptyText",
     [](TData &d, const NoteFile &) {
         d.ADOQuery1.setStatement(byTitle, {"乙"});
         d.ADOQuery1.open();
         // Content without a value reads as empty text, while a title without one fails
         // (ReadingATitleWithoutAValue).
         EXPECT_EQ(d.ADOQuery1.fieldText("内容"), QString(""));
     },
     ""},
    {"InsertThenEditStoresOneRow",
     [](TData &d, const NoteFile &) {
         d.BZ.open();
         d.BZ.insert();
         d.BZ.edit();
         d.BZ.setField("类别", "工作");
         d.BZ.setField("日期", 45000.5);
         d.BZ.setField("标题", "新");
         d.BZ.setField("内容", "");
         d.BZ.post();
         // Six rows are the five fixture notes plus the one inserted. Insert followed by edit
         // posts a single row.
         EXPECT_EQ(d.BZ.rowCount(), 6);
         EXPECT_EQ(d.BZ.fieldText("标题"), QString("新"));
     },
     "",
     [](TData &, const NoteFile &f) {
         EXPECT_EQ(f.rows("SELECT 类别, 日期, 内容 FROM 笔记 WHERE 标题='新'"),
                   (QList<QVariantList>{{QString("工作"), 45000.5, QString("")}}));
     }},
    {"ASnapshotKeepsCountingADeletedRowUntilReread",
     [](TData &d, const NoteFile &) {
         d.BZ.open();
         d.ADOQuery1.setStatement(byTitle, {"甲"});
         d.ADOQuery1.open();
         d.ADOQuery1.deleteRow();
         // BZ was opened before ADOQuery1's delete, so it still counts 5 until reread gives 4.
         EXPECT_EQ(d.BZ.rowCount(), 5);
         d.BZ.reread();
         EXPECT_EQ(d.BZ.rowCount(), 4);
     },
     ""},
    {"OpeningAnOpenDatasetReadsNothingNew",
     [](TData &d, const NoteFile &f) {
         d.LB.open();
         f.addCategory("新类");
         // Opening a dataset that is already open reads nothing, so the category added to the file
         // is not counted.
         d.LB.open();
         EXPECT_EQ(d.LB.rowCount(), 1);
     },
     ""},
    {"DeletingOneOfTwoNotesOfOneTitleDeletesTheFirstOnly",
     [](TData &d, const NoteFile &) {
         d.ADOQuery1.setStatement(byTitle, {"同名"});
         d.ADOQuery1.open();
         EXPECT_EQ(d.ADOQuery1.rowCount(), 2);
         EXPECT_EQ(d.ADOQuery1.fieldText("内容"), QString("第一条"));
         // The delete removes the held row, 第一条, and the dataset moves to the next row, 第二条.
         d.ADOQuery1.deleteRow();
         EXPECT_EQ(d.ADOQuery1.fieldText("内容"), QString("第二条"));
     },
     "",
     [](TData &, const NoteFile &f) {
         EXPECT_EQ(f.rows("SELECT 内容 FROM 笔记 WHERE 标题='同名'"), (QList<QVariantList>{{QString("第二条")}}));
     }},
    {"PostingAnEditChangesExactlyTheHeldRow",
     [](TData &d, const NoteFile &) {
         d.ADOQuery1.setStatement(byTitle, {"同名"});
         d.ADOQuery1.open();
         d.ADOQuery1.edit();
         d.ADOQuery1.setField("内容", "改过");
         d.ADOQuery1.post();
     },
     "",
     [](TData &, const NoteFile &f) {
         // The dates show that only the first 同名 row, 40002.0, changed.
         EXPECT_EQ(f.rows("SELECT 内容, 日期 FROM 笔记 WHERE 标题='同名' ORDER BY 编号"),
                   (QList<QVariantList>{{QString("改过"), 40002.0}, {QString("第二条"), 40003.0}}));
     }},
    {"PostingAnEditOfARowDeletedMeanwhileFails",
     [](TData &d, const NoteFile &f) {
         d.ADOQuery1.setStatement(byTitle, {"甲"});
         d.ADOQuery1.open();
         f.exec("DELETE FROM 笔记 WHERE 标题='甲'");
         d.ADOQuery1.edit();
         d.ADOQuery1.setField("内容", "改过");
         d.ADOQuery1.post();
     },
     "Row cannot be located for updating. Some values may have been changed since it was last read.",
     [](TData &d, const NoteFile &f) {
         // The failed post leaves the edit pending. The count of 4 is from the external delete
         // alone.
         EXPECT_EQ(d.ADOQuery1.state(), Dataset::State::Editing);
         EXPECT_EQ(f.scalar("SELECT count(*) FROM 笔记").toInt(), 4);
     }},
    {"ARefusedPostStaysInsertingAndChangesNothing",
     [](TData &d, const NoteFile &f) {
         f.exec("CREATE TRIGGER refuse BEFORE INSERT ON 笔记 BEGIN SELECT RAISE(ABORT, '不接受'); END");
         d.BZ.open();
         d.BZ.insert();
         d.BZ.setField("标题", "新");
         d.BZ.post();
     },
     "不接受",
     [](TData &d, const NoteFile &f) {
         // The refused insert keeps its state and the value set, and adds no row.
         EXPECT_EQ(d.BZ.state(), Dataset::State::Inserting);
         EXPECT_EQ(d.BZ.fieldText("标题"), QString("新"));
         EXPECT_EQ(f.scalar("SELECT count(*) FROM 笔记").toInt(), 5);
     }},
    {"DeleteWhileInsertingDropsTheNewRowOnly",
     [](TData &d, const NoteFile &) {
         d.BZ.open();
         d.BZ.insert();
         d.BZ.deleteRow();
         EXPECT_EQ(d.BZ.state(), Dataset::State::Browsing);
     },
     "",
     [](TData &, const NoteFile &f) { EXPECT_EQ(f.scalar("SELECT count(*) FROM 笔记").toInt(), 5); }},
    {"ExecuteChangesEveryMatchingRowAndLeavesTheDatasetClosed",
     [](TData &d, const NoteFile &) {
         // The three 生活 notes are both 同名 rows and 无标题. The new value carries a double quote.
         d.ADOQuery2.setStatement("update 笔记 Set 类别=? where 类别=?", {"新\"类", "生活"});
         d.ADOQuery2.execute();
         EXPECT_FALSE(d.ADOQuery2.isOpen());
     },
     "",
     [](TData &, const NoteFile &f) {
         EXPECT_EQ(f.scalar("SELECT count(*) FROM 笔记 WHERE 类别='新\"类'").toInt(), 3);
     }},
    {"AStatementTheEngineRejectsCarriesItsMessage",
     [](TData &d, const NoteFile &) { d.ADOQuery3.setStatement("select * from 无此表 where 1=1"); d.ADOQuery3.open(); },
     "no such table: 无此表",
     [](TData &d, const NoteFile &) { EXPECT_FALSE(d.ADOQuery3.isOpen()); }},
    {"ValuesWithQuotesAndLineBreaksAreFoundByEquality",
     [](TData &d, const NoteFile &f) {
         f.addNote("引\"号类", "It's \"quoted\"\r\n第二行", "x");
         d.ADOQuery1.setStatement(byTitle, {"It's \"quoted\"\r\n第二行"});
         d.ADOQuery1.open();
         EXPECT_EQ(d.ADOQuery1.rowCount(), 1);
         EXPECT_EQ(d.ADOQuery1.fieldText("类别"), QString("引\"号类"));
     },
     ""},
    {"ACountedDatasetCanStillBeBrowsed",
     [](TData &d, const NoteFile &) {
         d.BZ.open();
         d.BZ.insert();
         d.BZ.setField("标题", "新");
         d.BZ.post();
         d.BZ.first();
         QStringList titles;
         // Collects 内容 for each of the six rows in file order. 乙's missing content and the new
         // row's unset content both read as empty text.
         for (int i = 0; i < d.BZ.rowCount(); ++i) {
             titles << d.BZ.fieldText("内容");
             d.BZ.next();
         }
         EXPECT_EQ(titles, (QStringList{"一", "", "第一条", "第二条", "无标题", ""}));
     },
     ""},
    {"MovingPastTheLastRowStaysOnIt",
     [](TData &d, const NoteFile &) {
         d.ADOQuery1.setStatement(byTitle, {"同名"});
         d.ADOQuery1.open();
         // The second next is past the last of two rows and stays on 第二条.
         d.ADOQuery1.next();
         d.ADOQuery1.next();
         EXPECT_EQ(d.ADOQuery1.fieldText("内容"), QString("第二条"));
     },
     ""},
};

INSTANTIATE_TEST_SUITE_P(Dataset, RecordOperations, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

}
