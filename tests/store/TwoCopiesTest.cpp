// Two running copies of the program on one file: a modify or a delete acts
// only on the row as it was read, never on a row another copy changed or
// saved under the same number since.
#include "tests/support/NoteFile.h"

#include "common/Failure.h"
#include "store/DateTimeValue.h"
#include "tests/store/StoreDatasets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

const QString byTitle = QStringLiteral("select * from 笔记 where 标题=?");
const QString byName = QStringLiteral("select * from 类别 where 类别=?");
const QString notLocatedForUpdating = QStringLiteral(
    "Row cannot be located for updating. Some values may have been changed since it was last read.");
const QString notLocatedForDeleting = QStringLiteral(
    "Row cannot be located for deleting. Some values may have been changed since it was last read.");


QString failureOf(const std::function<void()> &step)
{
    try {
        step();
    } catch (const Failure &failure) {
        return failure.message();
    }
    return {};
}

// The tables as earlier versions of the program made them: the engine gives
// the number of the last row, once deleted, to the next new row. Users keep
// such files.
void useEarlierTables(const NoteFile &file)
{
    // Both tables are dropped before being made again, so every row added earlier is gone; the
    // tests call this before adding any category or note.
    file.exec("DROP TABLE 笔记");
    file.exec("DROP TABLE 类别");
    file.exec("CREATE TABLE 类别 (编号 INTEGER PRIMARY KEY, 类别 TEXT)");
    file.exec("CREATE TABLE 笔记 (编号 INTEGER PRIMARY KEY, 类别 TEXT, 日期 REAL, 标题 TEXT, 内容 TEXT)");
}

// Rereads first so that the dataset holds the rows now in the file, not those of its last opening,
// before it inserts and posts. The fields come in the order 类别, 日期, 标题, 内容, so saved[2] in the
// tests is the title.
void saveNewNote(StoreDatasets &copy, const QVariantList &fields)
{
    copy.allNotes.reread();
    copy.allNotes.insert();
    copy.allNotes.setField("类别", fields[0]);
    copy.allNotes.setField("日期", fields[1]);
    copy.allNotes.setField("标题", fields[2]);
    copy.allNotes.setField("内容", fields[3]);
    copy.allNotes.post();
}

// Also sets the category to 工作 every time, so a note of another category changes that field as
// well. In ADateThatIsNoShortDecimalPostedTwice, 丙 goes from 生活 to 工作.
void modify(Dataset &note, const QString &title, const QString &content)
{
    note.edit();
    note.setField("类别", "工作");
    note.setField("标题", title);
    note.setField("内容", content);
    note.post();
}

// Ordered by number, so two reads compare row by row, and afterB[1] is the row with the higher
// number.
const QString allNotes = QStringLiteral("SELECT 编号, 类别, 日期, 标题, 内容 FROM 笔记 ORDER BY 编号");

// Rows as comparable text: NULL for no value, whatever its type; every
// digit of a date.
QStringList shownRows(const QList<QVariantList> &rows)
{
    // Doubles keep 17 significant digits, so 0.1 + 0.2 shows as 0.30000000000000004 and not 0.3,
    // and a date one step off compares unequal. A no-value variant of any type shows as NULL.
    QStringList shown;
    for (const QVariantList &row : rows) {
        QStringList values;
        for (const QVariant &value : row)
            values << (value.isNull() ? QStringLiteral("NULL")
                       : value.typeId() == QMetaType::Double ? QString::number(value.toDouble(), 'g', 17)
                                                             : value.toString());
        shown << values.join(QLatin1Char('|'));
    }
    return shown;
}

// One new note that copy B saves. The name becomes the test's suffix and its printed parameter.
struct NewNoteCase {
    const char *name;
    QVariantList saved; // what copy B saves after deleting the note copy A holds
    friend void PrintTo(const NewNoteCase &c, std::ostream *out) { *out << c.name; }
};

class NoteSavedUnderTheSameNumber : public ::testing::TestWithParam<NewNoteCase> {};

// Copy A opens the newest note; copy B deletes it and saves a new one, which
// the file numbers as the deleted one; A's modify and delete must not touch it.
TEST_P(NoteSavedUnderTheSameNumber, IsNeitherOverwrittenNorDeletedByTheCopyThatReadTheOldNote)
{
    // The number of the newest note is kept, because B's new note must end up under that same
    // number for the test to mean anything.
    NoteFile file;
    useEarlierTables(file);
    file.addCategory("工作");
    file.addNote("工作", "旧的", "甲", 45000.25);
    const qint64 number = file.addNote("工作", "最新", "A 打开的", 45001.5);
    StoreDatasets a;
    StoreDatasets b;
    // A reads the note before B deletes it, so A holds the old row's values while the file gets a
    // new row under the same number.
    a.treeNote.setStatement(byTitle, {"最新"});
    a.treeNote.open();

    b.treeNote.setStatement(byTitle, {"最新"});
    b.treeNote.open();
    b.treeNote.deleteRow();
    saveNewNote(b, GetParam().saved);
    const QList<QVariantList> afterB = file.rows(allNotes);
    // ASSERT and not EXPECT, because the next line indexes afterB[1].
    ASSERT_EQ(afterB.size(), 2);
    ASSERT_EQ(afterB[1][0].toLongLong(), number) << "the file gave the new note another number";

    // The refused post leaves A still editing, and the delete that follows while editing is
    // refused as well.
    EXPECT_EQ(failureOf([&] { modify(a.treeNote, "A 改的", "A 写的"); }), notLocatedForUpdating);
    EXPECT_EQ(a.treeNote.state(), Dataset::State::Editing);
    EXPECT_EQ(failureOf([&] { a.treeNote.deleteRow(); }), notLocatedForDeleting);
    // Neither refused step wrote anything: the file is exactly as B left it.
    EXPECT_EQ(file.rows(allNotes), afterB);

    // The other copy's note is held by nobody in A: reading it again lets A change it.
    a.treeNote.setStatement(byTitle, {GetParam().saved[2]});
    // Opening again reads the row's current values. In OfTheSameTexts the title is 最新 once more,
    // and the row now matches, so the modify succeeds.
    a.treeNote.open();
    EXPECT_EQ(failureOf([&] { modify(a.treeNote, "A 改的", "A 写的"); }), QString());
    EXPECT_EQ(file.scalar("SELECT 内容 FROM 笔记 WHERE 编号=?", {number}), QVariant("A 写的"));
}

// In OfTheSameTexts, 1.0 / 86400000 of a day is one millisecond, so the new date differs from
// 45001.5 by one millisecond.
INSTANTIATE_TEST_SUITE_P(
    TwoCopiesOnFile, NoteSavedUnderTheSameNumber,
    ::testing::Values(NewNoteCase{"OfAnotherTitle", {"工作", 45002.75, "B 的新笔记", "B 写的"}},
                      // Only the time of the save tells the two notes apart.
                      NewNoteCase{"OfTheSameTexts", {"工作", 45001.5 + 1.0 / 86400000, "最新", "A 打开的"}}),
    [](const auto &info) { return std::string(info.param.name); });

// values are bound in order to the ? marks of change. Most cases have no marks and an empty list.
struct ChangeCase {
    const char *name;
    QString change; // what the other copy runs on the note 甲 meanwhile
    QVariantList values;
    friend void PrintTo(const ChangeCase &c, std::ostream *out) { *out << c.name; }
};

class NoteChangedByAnotherCopy : public ::testing::TestWithParam<ChangeCase> {};

// Delete is tried before the edit and again after the refused post, while still editing. The file
// must keep the other copy's change unaltered.
TEST_P(NoteChangedByAnotherCopy, RefusesTheModifyAndTheDeleteAndKeepsTheChange)
{
    NoteFile file;
    file.addNote("工作", "甲", "原文", 45000.123456789);
    file.addNote("工作", "乙", "别的", 45000.5);
    StoreDatasets data;
    data.treeNote.setStatement(byTitle, {"甲"});
    data.treeNote.open();
    file.exec(GetParam().change, GetParam().values);
    const QList<QVariantList> changed = file.rows(allNotes);

    EXPECT_EQ(failureOf([&] { data.treeNote.deleteRow(); }), notLocatedForDeleting);
    EXPECT_EQ(failureOf([&] { modify(data.treeNote, "甲", "覆盖"); }), notLocatedForUpdating);
    EXPECT_EQ(failureOf([&] { data.treeNote.deleteRow(); }), notLocatedForDeleting);
    EXPECT_EQ(file.rows(allNotes), changed);
}

// Each case changes one field in a way that the row match has to notice. TitleToNoValue selects by
// content, because once the title is NULL it no longer equals 甲. std::nextafter toward 1e9 gives
// the next larger double, the smallest date change there is.
INSTANTIATE_TEST_SUITE_P(
    TwoCopies, NoteChangedByAnotherCopy,
    ::testing::Values(
        ChangeCase{"Content", "UPDATE 笔记 SET 内容='另一份改的' WHERE 标题='甲'", {}},
        ChangeCase{"CategoryOnly", "UPDATE 笔记 SET 类别='生活' WHERE 标题='甲'", {}},
        ChangeCase{"TitleToNoValue", "UPDATE 笔记 SET 标题=NULL WHERE 内容='原文'", {}},
        ChangeCase{"DateByTheLeastStep", "UPDATE 笔记 SET 日期=? WHERE 标题='甲'",
                   {std::nextafter(45000.123456789, 1e9)}},
        ChangeCase{"ContentToNoValue", "UPDATE 笔记 SET 内容=NULL WHERE 标题='甲'", {}}),
    [](const auto &info) { return std::string(info.param.name); });

// A holds category 工作 while the other copy renames it to 事业. A's rename to 职场 and A's delete must
// both be refused.
TEST(TwoCopies, ACategoryRenamedByAnotherCopyIsNeitherRenamedNorDeletedAgain)
{
    NoteFile file;
    file.addCategory("工作");
    StoreDatasets data;
    data.currentCategory.setStatement(byName, {"工作"});
    data.currentCategory.open();
    file.exec("UPDATE 类别 SET 类别='事业' WHERE 类别='工作'");

    data.currentCategory.edit();
    data.currentCategory.setField("类别", "职场");
    EXPECT_EQ(failureOf([&] { data.currentCategory.post(); }), notLocatedForUpdating);
    EXPECT_EQ(failureOf([&] { data.currentCategory.deleteRow(); }), notLocatedForDeleting);
    EXPECT_EQ(file.rows("SELECT 类别 FROM 类别"), (QList<QVariantList>{{"事业"}}));
}

// What must go on working: rows without values, exact dates, a row posted
// twice, a row this copy posted itself, long contents, and datasets that
// took only some fields or only the count when they opened.
struct OwnWriteCase {
    // steps run on fresh datasets and must throw no Failure. expected is called after the steps
    // run.
    const char *name;
    std::function<void(StoreDatasets &, const NoteFile &)> steps;
    std::function<QList<QVariantList>()> expected; // 类别, 日期, 标题, 内容 of every note afterwards
    friend void PrintTo(const OwnWriteCase &c, std::ostream *out) { *out << c.name; }
};

class OwnWrites : public ::testing::TestWithParam<OwnWriteCase> {};

TEST_P(OwnWrites, ChangeExactlyTheHeldRow)
{
    NoteFile file;
    file.addNote("工作", "甲", "一", 45000.123456789);
    // addNote takes its arguments as category, title, content and date. The expected rows below
    // are in column order 类别, 日期, 标题, 内容.
    file.addNote(QVariant(), QVariant(), QVariant(), QVariant()); // no value anywhere
    file.addNote("生活", "丙", "", 0.1 + 0.2);
    StoreDatasets data;
    EXPECT_EQ(failureOf([&] { GetParam().steps(data, file); }), QString());
    EXPECT_EQ(shownRows(file.rows("SELECT 类别, 日期, 标题, 内容 FROM 笔记 ORDER BY 编号")),
              shownRows(GetParam().expected()));
}

// The three fixture notes in the column order of the query compared in ChangeExactlyTheHeldRow.
const QVariantList first{"工作", 45000.123456789, "甲", "一"};
const QVariantList second{QVariant(), QVariant(), QVariant(), QVariant()};
const QVariantList third{"生活", 0.1 + 0.2, "丙", ""};

const OwnWriteCase ownWrites[] = {
    {"ARowWithoutValuesPostedTwiceThenDeleted",
     [](StoreDatasets &d, const NoteFile &) {
         // "is null" is used because "标题 = NULL" matches no row in SQL. The second post must find
         // the row by the values the first post wrote.
         d.treeNote.setStatement("select * from 笔记 where 标题 is null");
         d.treeNote.open();
         d.treeNote.edit();
         d.treeNote.setField("内容", "第一次");
         d.treeNote.post();
         d.treeNote.edit();
         d.treeNote.setField("内容", "第二次");
         d.treeNote.post();
         EXPECT_EQ(d.treeNote.fieldText("内容"), QString("第二次"));
         // The delete after two posts removes only the no-value row, leaving first and third.
         d.treeNote.deleteRow();
     },
     [] { return QList<QVariantList>{first, third}; }},
    {"ADateThatIsNoShortDecimalPostedTwice",
     [](StoreDatasets &d, const NoteFile &) {
         // 丙's date 0.1 + 0.2 is no short decimal. The second modify must match the exact double
         // that the first one left.
         d.treeNote.setStatement(byTitle, {"丙"});
         d.treeNote.open();
         modify(d.treeNote, "丙", "改一");
         modify(d.treeNote, "丙", "改二");
     },
     [] { return QList<QVariantList>{first, second, {"工作", 0.1 + 0.2, "丙", "改二"}}; }},
    {"ARowThisCopyPostedIsChangedAndDeleted",
     [](StoreDatasets &d, const NoteFile &) {
         saveNewNote(d, {"学习", QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999)), "新", "新的"});
         d.allNotes.edit();
         d.allNotes.setField("标题", "新二");
         d.allNotes.post();
         d.allNotes.edit();
         d.allNotes.setField("内容", QString());
         d.allNotes.post();
         // The delete right after this post removes 再新, the row just posted, and leaves 新二.
         saveNewNote(d, {"学习", 45003.0, "再新", "x"});
         d.allNotes.deleteRow();
     },
     [] {
         // The expected date goes through the same conversion as the saved one, so the comparison
         // needs no literal.
         const double saved = DateTimeValue::fromDateTime(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999)));
         return QList<QVariantList>{first, second, third, {"学习", saved, "新二", ""}};
     }},
    {"ANoteReadWithItsTitleOnlyIsDeletedAndAnotherChanged",
     [](StoreDatasets &d, const NoteFile &) {
         // categoryTitles read only 标题 when it opened, yet its delete removes only 甲. second's
         // category is NULL, so 甲 is the only 工作 note.
         d.categoryTitles.setStatement("select * from 笔记 where 类别=? order by 类别", {"工作"});
         d.categoryTitles.open();
         d.categoryTitles.deleteRow();
         d.searchResults.setStatement("select * from 笔记 where 标题=?", {"丙"});
         d.searchResults.open();
         modify(d.searchResults, "丙", "经搜索改的");
     },
     [] { return QList<QVariantList>{second, {"工作", 0.1 + 0.2, "丙", "经搜索改的"}}; }},
    {"ANoteOfACountedDatasetIsChangedAndDeleted",
     [](StoreDatasets &d, const NoteFile &) {
         // allNotes opened with only the count. Two next calls reach 丙, the modify makes it 工作,
         // and first then deletes 甲. categoryNotes then holds only 丙, which it moves to 生活.
         d.allNotes.open();
         d.allNotes.next();
         d.allNotes.next();
         modify(d.allNotes, "丙", "经计数改的");
         d.allNotes.first();
         d.allNotes.deleteRow();
         d.categoryNotes.setStatement("select * from 笔记 where 类别=?", {"工作"});
         d.categoryNotes.open();
         d.categoryNotes.edit();
         d.categoryNotes.setField("类别", "生活");
         d.categoryNotes.post();
     },
     [] { return QList<QVariantList>{second, {"生活", 0.1 + 0.2, "丙", "经计数改的"}}; }},
    {"ANoteWhoseTitleBytesAreNoUtf8IsChangedAndDeleted",
     [](StoreDatasets &d, const NoteFile &f) {
         // Added by plain SQL, so the datasets first meet this row in the file. The row is found
         // by category, and its edit and delete must still locate it.
         f.exec("INSERT INTO 笔记 (类别, 日期, 标题, 内容) VALUES ('外来', 1.5, CAST(X'E4B8FF41' AS TEXT), '内容')");
         d.treeNote.setStatement("select * from 笔记 where 类别=?", {"外来"});
         d.treeNote.open();
         d.treeNote.edit();
         d.treeNote.setField("内容", "改过");
         d.treeNote.post();
         EXPECT_EQ(f.scalar("SELECT 内容 FROM 笔记 WHERE 类别='外来'"), QVariant("改过"));
         d.treeNote.deleteRow();
     },
     [] { return QList<QVariantList>{first, second, third}; }},
    {"ACategoryRenamedTwiceThenDeleted",
     [](StoreDatasets &d, const NoteFile &f) {
         // The second rename must match the name that the first one posted, and the delete must
         // match the second.
         f.addCategory("工作");
         d.currentCategory.setStatement(byName, {"工作"});
         d.currentCategory.open();
         for (const char *name : {"事业", "职场"}) {
             d.currentCategory.edit();
             d.currentCategory.setField("类别", name);
             d.currentCategory.post();
         }
         EXPECT_EQ(f.rows("SELECT 类别 FROM 类别"), (QList<QVariantList>{{"职场"}}));
         d.currentCategory.deleteRow();
         EXPECT_EQ(f.scalar("SELECT count(*) FROM 类别").toInt(), 0);
     },
     [] { return QList<QVariantList>{first, second, third}; }},
};

INSTANTIATE_TEST_SUITE_P(TwoCopies, OwnWrites, ::testing::ValuesIn(ownWrites),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(TwoCopies, ALongNoteIsModifiedAndDeletedWhole)
{
    NoteFile file;
    QString content;
    // Each line carries quotes, % and _, characters with a meaning in SQL text and LIKE patterns.
    // The loop stops once the text reaches 5,000,000 UTF-16 units.
    while (content.size() < 5'000'000)
        content += QStringLiteral("第%1行 长笔记😀 \"引号\" 'x' %_\n").arg(content.size());
    file.addNote("工作", "长", content);
    StoreDatasets data;
    data.treeNote.setStatement(byTitle, {"长"});
    data.treeNote.open();
    modify(data.treeNote, "长", content + QStringLiteral("再加一行"));
    EXPECT_EQ(file.scalar("SELECT 内容 FROM 笔记").toString(), content + QStringLiteral("再加一行"));
    // The held content now differs from the file's by one final character, so the delete is
    // refused until reread reads the row again.
    file.exec("UPDATE 笔记 SET 内容=内容 || '.'");
    EXPECT_EQ(failureOf([&] { data.treeNote.deleteRow(); }), notLocatedForDeleting);
    data.treeNote.reread();
    data.treeNote.deleteRow();
    EXPECT_EQ(file.scalar("SELECT count(*) FROM 笔记").toInt(), 0);
}

// A new file never gives a deleted row's number to a new row, so a number
// once read names that row or none.
TEST(TwoCopies, ANewFileNeverGivesADeletedRowsNumberAgain)
{
    NoteFile file;
    StoreDatasets data;
    for (const char *table : {"笔记", "类别"}) {
        SCOPED_TRACE(table);
        // The same steps run for both tables, each with its own dataset and text field.
        Dataset &rows = QString(table) == "笔记" ? data.allNotes : data.categories;
        const QString field = QString(table) == "笔记" ? "标题" : "类别";
        QList<qint64> numbers;
        for (const char *text : {"一", "二", "三"}) {
            rows.reread();
            rows.insert();
            rows.setField(field, text);
            rows.post();
            numbers << file.scalar(QString("SELECT max(编号) FROM %1").arg(table)).toLongLong();
        }
        // Right after a post, the current row is the one just posted, the third, with
        // numbers.last() as its number.
        rows.deleteRow(); // the last one, the one with the highest number
        rows.reread();
        rows.insert();
        rows.setField(field, "四");
        rows.post();
        EXPECT_GT(file.scalar(QString("SELECT 编号 FROM %1 WHERE %2='四'").arg(table, field)).toLongLong(),
                  numbers.last());
    }
}

}
