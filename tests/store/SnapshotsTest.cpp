// A dataset holds the rows it found when it opened, however little of them
// it read then: another program's writes change neither its rows nor its
// count until it is read again, and no read ever reaches outside them.
#include "tests/support/NoteFile.h"

#include "common/Failure.h"
#include "tests/store/StoreDatasets.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString nullToString = QStringLiteral("Could not convert variant of type (Null) into type (String)");
const QString nullToDouble = QStringLiteral("Could not convert variant of type (Null) into type (Double)");


// A field as the program would show it, or the failure of reading it.
QString shown(const std::function<QString()> &read)
{
    try {
        return read();
    } catch (const Failure &failure) {
        return QStringLiteral("<") + failure.message() + QStringLiteral(">");
    }
}

struct Browsed {
    int count = 0;
    QStringList titles, contents, dates;
};

// Every row from the first, as many as the count says, and one move past
// the last, the way the program visits a dataset.
Browsed browse(Dataset &dataset)
{
    Browsed seen;
    seen.count = dataset.rowCount();
    dataset.first();
    for (int i = 0; i <= seen.count; ++i) {
        seen.titles << shown([&] { return dataset.fieldText("标题"); });
        seen.contents << shown([&] { return dataset.fieldText("内容"); });
        seen.dates << shown([&] { return dataset.fieldDateTime("日期").toString(Qt::ISODateWithMs); });
        dataset.next();
    }
    EXPECT_EQ(dataset.rowCount(), seen.count);
    return seen;
}

struct SnapshotCase {
    const char *name;
    std::function<Dataset &(StoreDatasets &)> open;
    friend void PrintTo(const SnapshotCase &c, std::ostream *out) { *out << c.name; }
};

// All four kinds of dataset that read less than every field at open.
const SnapshotCase datasets[] = {
    {"CountedTable", [](StoreDatasets &d) -> Dataset & { d.allNotes.open(); return d.allNotes; }},
    {"CountedStatement",
     [](StoreDatasets &d) -> Dataset & {
         d.categoryNotes.setStatement("select * from 笔记 where 类别=?", {"工作"});
         d.categoryNotes.open();
         return d.categoryNotes;
     }},
    {"TitlesOfACategory",
     [](StoreDatasets &d) -> Dataset & {
         d.categoryTitles.setStatement("select * from 笔记 where 类别=? order by 类别", {"工作"});
         d.categoryTitles.open();
         return d.categoryTitles;
     }},
    {"TitlesFound",
     [](StoreDatasets &d) -> Dataset & {
         d.searchResults.setStatement("select * from 笔记 where (标题 like ?) or (内容 like ?)", {"%", "%"});
         d.searchResults.open();
         return d.searchResults;
     }},
};

class AfterAnotherProgramWrites : public ::testing::TestWithParam<SnapshotCase> {};

void fill(const NoteFile &file)
{
    file.addNote("工作", "甲", "一", 45000.25);
    file.addNote("工作", "乙", "二", 45000.5);
    file.addNote("工作", "丙", "三", 45000.75);
}

bool takesTitles(const Dataset &dataset)
{
    return dataset.name() == "QBZ" || dataset.name() == "ADOQuery3";
}

// The rows in text order, the engine's order not being the point; a move
// past the last row stays on it.
QStringList rowsOnly(const QStringList &seen)
{
    EXPECT_EQ(seen.last(), seen[seen.size() - 2]);
    QStringList rows = seen.mid(0, seen.size() - 1);
    rows.sort();
    return rows;
}

TEST_P(AfterAnotherProgramWrites, EveryRowDeletedLeavesTheRowsAndTheCountWithoutValues)
{
    NoteFile file;
    fill(file);
    StoreDatasets data;
    Dataset &dataset = GetParam().open(data);
    file.exec("DELETE FROM 笔记");

    const Browsed seen = browse(dataset);
    EXPECT_EQ(seen.count, 3);
    const QString noText = "<" + nullToString + ">";
    EXPECT_EQ(rowsOnly(seen.titles), takesTitles(dataset) ? QStringList({"丙", "乙", "甲"}) : QStringList(3, noText));
    EXPECT_EQ(seen.contents, QStringList(4, "")); // a long text without a value reads as empty
    EXPECT_EQ(seen.dates, QStringList(4, "<" + nullToDouble + ">"));

    EXPECT_EQ(shown([&] { dataset.deleteRow(); return QString(); }),
              "<Row cannot be located for deleting. Some values may have been changed since it was last read.>");
    EXPECT_EQ(dataset.rowCount(), 3);
    dataset.reread();
    EXPECT_EQ(dataset.rowCount(), 0);
}

TEST_P(AfterAnotherProgramWrites, SomeRowsDeletedAndOthersAddedLeaveTheRowsFoundAtOpen)
{
    NoteFile file;
    fill(file);
    StoreDatasets data;
    Dataset &dataset = GetParam().open(data);
    file.exec("DELETE FROM 笔记 WHERE 标题='乙'");
    file.exec("UPDATE 笔记 SET 内容='改过' WHERE 标题='丙'");
    file.addNote("工作", "丁", "四", 45001.0);
    file.addNote("工作", "戊", "五", 45001.0);

    const Browsed seen = browse(dataset);
    EXPECT_EQ(seen.count, 3);
    EXPECT_EQ(rowsOnly(seen.contents), QStringList({"", "一", "改过"}));
}

INSTANTIATE_TEST_SUITE_P(Dataset, AfterAnotherProgramWrites, ::testing::ValuesIn(datasets),
                         [](const auto &info) { return std::string(info.param.name); });

// Where a dataset took the titles, a note that another program saved under
// the number of a deleted one (in a file of earlier versions) is not taken
// for the row it read.
TEST(SnapshotOnFile, ANumberGivenToAnotherNoteIsNotTakenForTheRowWhoseTitleWasRead)
{
    for (const SnapshotCase &c : {datasets[2], datasets[3]}) {
        SCOPED_TRACE(c.name);
        NoteFile file;
        file.exec("DROP TABLE 笔记");
        file.exec("CREATE TABLE 笔记 (编号 INTEGER PRIMARY KEY, 类别 TEXT, 日期 REAL, 标题 TEXT, 内容 TEXT)");
        file.addNote("工作", "最新", "原来的", 45000.25);
        StoreDatasets data;
        Dataset &dataset = c.open(data);
        file.exec("DELETE FROM 笔记");
        file.addNote("工作", "别人的", "别人的内容", 45002.5);
        ASSERT_EQ(file.scalar("SELECT 编号 FROM 笔记").toInt(), 1);

        EXPECT_EQ(dataset.fieldText("标题"), QString("最新"));
        EXPECT_EQ(dataset.fieldText("内容"), QString(""));
        EXPECT_EQ(shown([&] { return dataset.fieldText("类别"); }), "<" + nullToString + ">");
        EXPECT_THROW(dataset.deleteRow(), Failure);
        EXPECT_EQ(file.scalar("SELECT count(*) FROM 笔记").toInt(), 1);
    }
}

TEST(Snapshot, RowsPostedThroughACountedDatasetFollowTheRowsItFound)
{
    NoteFile file;
    fill(file);
    StoreDatasets data;
    data.allNotes.open();
    data.allNotes.insert();
    data.allNotes.setField("标题", "新");
    data.allNotes.post();
    file.exec("DELETE FROM 笔记 WHERE 标题 IN ('甲', '新')");
    EXPECT_EQ(data.allNotes.rowCount(), 4);
    EXPECT_EQ(shown([&] { return data.allNotes.fieldText("标题"); }), "新"); // taken when it was posted
    const Browsed seen = browse(data.allNotes);
    EXPECT_EQ(seen.titles, QStringList({"<" + nullToString + ">", "乙", "丙", "新", "新"}));
}

}
