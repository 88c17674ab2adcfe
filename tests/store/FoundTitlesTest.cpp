// The titles of the notes a search found read as the stored values read
// as text anywhere else in the program, whatever another program stored.
#include "tests/support/NoteFile.h"

#include "store/sqlite/SqliteEngine.h"
#include "store/FoundNotes.h"
#include "store/sqlite/searchindex/SearchIndex.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace {

// Each case stores a title given as a raw SQL expression and expects the text read back, or
// nullopt when the stored value is NULL.
struct StoredTitleCase {
    const char *name;
    const char *stored; // an SQL value
    std::optional<QString> read;
    // Failure output shows the SQL expression rather than the case name.
    friend void PrintTo(const StoredTitleCase &c, std::ostream *out) { *out << c.stored; }
};

// The cases cover text, empty text, NULL, integer, real and a UTF-8 blob. Bytes that are not valid
// UTF-8 are read with U+FFFD in their place, and CR LF is kept as it is.
const StoredTitleCase storedTitles[] = {
    {"Text", "'周会纪要'", QStringLiteral("周会纪要")},
    {"EmptyText", "''", QStringLiteral("")},
    {"NoValue", "NULL", std::nullopt},
    {"Integer", "42", QStringLiteral("42")},
    {"Real", "0.5", QStringLiteral("0.5")},
    {"BlobOfUtf8", "CAST('乙' AS BLOB)", QStringLiteral("乙")},
    {"BytesThatAreNoUtf8", "CAST(x'41FF42' AS TEXT)", QStringLiteral("A\uFFFDB")},
    {"LineBreaks", "'第一行' || char(13, 10) || '第二行'", QStringLiteral("第一行\r\n第二行")},
};

class FoundTitle : public ::testing::TestWithParam<StoredTitleCase> {};

TEST_P(FoundTitle, ReadsAsTheStoredValueReadsAsText)
{
    NoteFile file;
    // This row is inserted first, so the case's row comes second and its key must be the larger
    // one.
    file.exec(QStringLiteral("INSERT INTO 笔记 (类别, 标题, 内容) VALUES ('工作', 'before', '关键')"));
    // The expression is spliced into the SQL unquoted, so NULL and the CAST forms are evaluated by
    // the engine.
    file.exec(QStringLiteral("INSERT INTO 笔记 (类别, 标题, 内容) VALUES ('工作', %1, '关键')")
                  .arg(QString::fromUtf8(GetParam().stored)));
    SqliteEngine connection(file.path());

    FoundNotes found;
    connection.findNotes(QStringLiteral("关键"), found);

    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found.title(0), QStringLiteral("before"));
    EXPECT_EQ(found.title(1), GetParam().read);
    EXPECT_LT(found.key(0), found.key(1));
    // The result equals size when every title has a value, and it is 1 when the second row's title
    // is NULL.
    EXPECT_EQ(found.firstWithoutTitle(), GetParam().read ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(StoredOnFile, FoundTitle, ::testing::ValuesIn(storedTitles),
                         [](const auto &info) { return std::string(info.param.name); });

// A search that fails leaves nothing of the last one's notes.
TEST(FoundNotesOnFile, AFailedSearchLeavesNone)
{
    NoteFile file;
    file.exec(QStringLiteral("INSERT INTO 笔记 (类别, 标题, 内容) VALUES ('工作', '甲', '关键')"));
    SqliteEngine connection(file.path());
    FoundNotes found;
    connection.findNotes(QStringLiteral("关键"), found);
    ASSERT_EQ(found.size(), 1);
    // The copy is taken before the failing search and is used to show that copies are independent
    // of later searches.
    const FoundNotes kept = found;

    // A search string of 60000 characters is expected to throw, and the failure must also empty
    // the shared result.
    EXPECT_ANY_THROW(connection.findNotes(QString(60000, QLatin1Char('a')), found));
    EXPECT_EQ(found.size(), 0);
    EXPECT_EQ(kept.title(0), QStringLiteral("甲")); // a copy handed out before stays whole
}

}
