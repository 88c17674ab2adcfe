// The search through the index finds exactly what the plain LIKE scan
// finds, in the same order, and fails as it fails, for every kind of
// keyword and of stored text; also while changes written by programs
// without the tokenizer wait to be folded.
#include "tests/support/NoteFile.h"
#include "tests/store/SearchFile.h"

#include "store/FoundNotes.h"
#include "store/sqlite/SqliteEngine.h"
#include "store/sqlite/searchindex/SearchIndex.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Pieces of stored text: Chinese, ASCII of both cases, full-width letters,
// the pattern characters, quotes, spaces, NUL, and byte sequences that are
// not UTF-8, which LIKE reads its own way: a stray continuation byte, a
// cut sequence, an overlong form, a surrogate, U+FFFE, values past
// U+10FFFF, five- and seven-byte forms, bytes 0xFE and 0xFF.
const QList<QByteArray> textPieces{
    "人", "春", "风", "秋", "的", "聪明", "春风", "a", "A", "b", "B", "z", "Linux", "lINUX", "ab",
    "\xEF\xBD\x81" /* ａ */, "\xEF\xBC\xA1" /* Ａ */, "%", "_", "'", "\"", " ", "  ", "\n", "\t", "1", "0.5",
    "\xC2\xA9" /* © */, "\xA9", "\x80", "\xE4\xBA", "\xC0\xAF", "\xEF\xBF\xBE", "\xEF\xBF\xBF", "\xEF\xBF\xBD",
    "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80", "\xFE\x80\x80\x80\x80\x80\x80", "\xFE", "\xFF",
    QByteArray("\0", 1), "\xC4\xB8" /* ĸ */, "\xF0\x9F\x98\x80" /* 😀 */, "请输入关键字"};

class Draw {
public:
    quint64 below(quint64 bound) { return m_engine() % bound; }
    bool chance(int percent) { return below(100) < quint64(percent); }

    QByteArray text(int most)
    {
        QByteArray text;
        for (quint64 n = below(most + 1); n > 0; --n)
            text += textPieces[below(textPieces.size())];
        return text;
    }
    StoredValue value()
    {
        if (chance(10))
            return StoredValue::none();
        const QByteArray bytes = text(12);
        return chance(10) ? StoredValue::blob(bytes) : StoredValue::text(bytes);
    }
    // A keyword typed from the same pieces, with now and then a wildcard.
    QString keyword()
    {
        QString keyword = QString::fromUtf8(text(4));
        if (chance(20))
            keyword.insert(int(below(keyword.size() + 1)), chance(50) ? QLatin1Char('%') : QLatin1Char('_'));
        return keyword;
    }
    // A stretch of a stored text, its ASCII letters' case flipped at times.
    QString cutFrom(const QByteArray &stored)
    {
        const QString text = QString::fromUtf8(stored);
        if (text.isEmpty())
            return text;
        const qsizetype from = qsizetype(below(text.size()));
        QString cut = text.mid(from, qsizetype(1 + below(6)));
        for (QChar &c : cut)
            if (c.isLetter() && c.unicode() < 0x80 && chance(30))
                c = c.isUpper() ? c.toLower() : c.toUpper();
        return cut;
    }
    // Random bytes read as UTF-8, and random UTF-16 code units, lone
    // surrogates and NUL included.
    QString randomBytes()
    {
        QByteArray bytes;
        for (quint64 n = 1 + below(8); n > 0; --n)
            bytes += char(below(256));
        return QString::fromUtf8(bytes);
    }
    QString randomUnits()
    {
        QString text;
        for (quint64 n = 1 + below(5); n > 0; --n)
            text += QChar(char16_t(chance(50) ? below(0x80) : below(0x10000)));
        return text;
    }

private:
    std::mt19937_64 m_engine{20240613};
};

// Keywords chosen for the cases LIKE treats in its own way, each with
// whether the search can ask the index about it.
struct KeywordCase {
    QString keyword;
    bool indexed;
};

QString withNul(const char *before, const char *after)
{
    return QString::fromUtf8(before) + QChar(0) + QString::fromUtf8(after);
}

const QList<KeywordCase> keywordCases{
    {"", false}, {" ", true}, {"%", false}, {"_", false}, {"%%", false}, {"%_%", false}, {"__", false},
    {"人", true}, {"春风", true}, {"风的", true}, {"聪明人", true}, {"请输入关键字", true},
    {"a", true}, {"A", true}, {"ab", true}, {"AB", true}, {"Linux", true}, {"LINUX", true}, {"linux", true},
    {"ａ", true}, {"Ａ", true}, {"'", true}, {"\"", true}, {"'人", true}, {"it's", true},
    {"a ", true}, {" a", true}, {"人 ", true}, {"%a%", true}, {"a%b", true}, {"a_b", true}, {"春_秋", true},
    {"_人", true}, {"人_", true}, {"人%风", true}, {"%人%风%", true},
    {"©", true}, {QString(QChar(0x0138)), true}, {QString(QChar(0xFFFD)), true}, {QString(QChar(0xFFFE)), true},
    {QString(QChar(0xFFFF)), true}, {"😀", true}, {"1", true}, {"0.5", true},
    {QString(QChar(0)), false}, {withNul("a", "b"), true}, {withNul("", "人"), false}, {withNul("人", ""), true},
    {QString(QChar(0xD800)), true}, {QString(QChar(0xDC00)) + "a", true},
    // Longer than the engine allows a pattern: refused by the scan too.
    {QString(60000, QLatin1Char('x')), false},
};

class SearchEqualityOnFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        SearchFile raw(m_file.path());
        raw.exec("BEGIN");
        for (int i = 0; i < 400; ++i)
            m_keys << raw.addNote(QStringLiteral("n%1").arg(i), m_draw.value(), m_draw.value());
        raw.exec("COMMIT");
        ASSERT_TRUE(waitForIndex(m_connection));
    }

    // Every keyword of the table, cut from the notes, drawn from the
    // pieces and drawn at random: the same outcome both ways.
    void expectSameOutcomes(const char *when)
    {
        QList<QString> keywords;
        for (const KeywordCase &c : keywordCases)
            keywords << c.keyword;
        SearchFile raw(m_file.path());
        for (int i = 0; i < 150; ++i) {
            const QByteArray stored = storedText(raw, m_keys[qsizetype(m_draw.below(m_keys.size()))]);
            keywords << m_draw.cutFrom(stored) << m_draw.keyword();
        }
        for (int i = 0; i < 75; ++i)
            keywords << m_draw.randomBytes() << m_draw.randomUnits();
        int indexed = 0;
        for (const QString &keyword : std::as_const(keywords)) {
            indexed += m_connection.searchIndex()->statementFor(keyword).usesIndex;
            const SearchOutcome scan = scanSearch(m_connection, keyword);
            ASSERT_EQ(indexedSearch(m_connection, keyword), scan)
                << when << ": keyword \"" << keyword.left(40).toStdString() << "\" ("
                << keyword.toUtf8().left(40).toHex(' ').toStdString() << ")";
        }
        // The comparison means something only if the index answered most.
        EXPECT_GT(indexed, keywords.size() * 3 / 4) << when;
    }

    static QByteArray storedText(const SearchFile &raw, qint64 key)
    {
        return raw.bytes(QStringLiteral("SELECT coalesce(CAST(标题 AS BLOB), x'') || coalesce(CAST(内容 AS BLOB), x'') "
                                        "FROM 笔记 WHERE 编号 = %1")
                             .arg(key));
    }

    NoteFile m_file;
    SqliteEngine m_connection;
    Draw m_draw;
    QList<qint64> m_keys;
};

TEST_F(SearchEqualityOnFile, KeywordTableDecidesWhetherTheIndexIsAsked)
{
    for (const KeywordCase &c : keywordCases)
        EXPECT_EQ(m_connection.searchIndex()->statementFor(c.keyword).usesIndex, c.indexed)
            << c.keyword.left(20).toStdString();
}

TEST_F(SearchEqualityOnFile, EveryKeywordFindsWhatTheScanFinds)
{
    expectSameOutcomes("index up to date");

    // Notes added, changed, replaced, moved to another key and deleted by a
    // program without the tokenizer: the searches right after see them,
    // folded or not yet.
    SearchFile raw(m_file.path());
    raw.exec("BEGIN");
    for (int i = 0; i < 80; ++i) {
        const qint64 key = m_keys[qsizetype(m_draw.below(m_keys.size()))];
        switch (m_draw.below(5)) {
        case 0:
            m_keys << raw.addNote(QStringLiteral("m%1").arg(i), m_draw.value(), m_draw.value());
            break;
        case 1:
            raw.setNote(key, m_draw.value(), m_draw.value());
            break;
        case 2:
            raw.replaceNote(key, QStringLiteral("r%1").arg(i), m_draw.value(), m_draw.value());
            break;
        case 3: {
            const qint64 other = m_keys[qsizetype(m_draw.below(m_keys.size()))];
            raw.exec(QStringLiteral("UPDATE OR REPLACE 笔记 SET 编号 = %1 WHERE 编号 = %2").arg(other).arg(key));
            if (other != key)
                m_keys.removeOne(key);
            break;
        }
        default:
            raw.deleteNote(key);
            m_keys.removeOne(key);
            break;
        }
    }
    raw.exec("COMMIT");
    expectSameOutcomes("changes pending");
    EXPECT_EQ(SearchFile(m_file.path(), true).integrityProblem(), QString());
}

}

namespace {

// Thousands of notes found, more than the titles read with the keys: every
// title the list asks for later, wherever it scrolls, is the scan's, and
// so is the first title without a value.
struct ManyFoundCase {
    const char *name;
    int every;   // one note in `every` holds the keyword
    bool pending; // a program without the tokenizer changed notes since
};

class ManyFoundOnFile : public ::testing::TestWithParam<ManyFoundCase> {};

TEST_P(ManyFoundOnFile, TitlesAreTheScansWhereverTheListReads)
{
    NoteFile file;
    SearchFile raw(file.path());
    raw.exec("BEGIN");
    QList<qint64> keys;
    for (int i = 0; i < 4000; ++i) {
        const StoredValue title = i == 3500 ? StoredValue::none() : StoredValue::text(QByteArray::number(i) + "号");
        keys << raw.addNote(QStringLiteral("n%1").arg(i), title,
                            StoredValue::text(i % GetParam().every == 0 ? "今天春风很暖" : "今天下雨"));
    }
    raw.exec("COMMIT");
    SqliteEngine connection(file.path());
    ASSERT_TRUE(waitForIndex(connection));
    if (GetParam().pending) {
        raw.setNote(keys[1], StoredValue::text("改过"), StoredValue::text("春风"));
        raw.setNote(keys[0], StoredValue::text("改过"), StoredValue::text("秋雨"));
        raw.deleteNote(keys[2000]);
        raw.setNote(keys[3001], StoredValue::blob("春风"), StoredValue::text("春风"));
    }

    EXPECT_EQ(indexedSearch(connection, QStringLiteral("春风")), scanSearch(connection, QStringLiteral("春风")));
    FoundNotes found;
    FoundNotes scanned;
    connection.findNotes(QStringLiteral("春风"), found);
    const SearchIndex::Statement scan = SearchIndex::scanStatement(QStringLiteral("春风"));
    scanned.readFrom(*connection.select(scan.sql, scan.values));
    EXPECT_EQ(found.firstWithoutTitle(), scanned.firstWithoutTitle());
    // Read from the last row up, as a list scrolled to its end first.
    ASSERT_EQ(found.size(), scanned.size());
    for (qsizetype row = found.size() - 1; row >= 0; --row)
        ASSERT_EQ(found.title(row), scanned.title(row)) << row;
}

INSTANTIATE_TEST_SUITE_P(Found, ManyFoundOnFile,
                         ::testing::Values(ManyFoundCase{"Every", 1, false}, ManyFoundCase{"EveryThird", 3, true},
                                           ManyFoundCase{"Scattered", 97, false},
                                           ManyFoundCase{"ScatteredPending", 97, true}),
                         [](const auto &info) { return std::string(info.param.name); });


// Keywords of ASCII characters alone are decided by the windows the index
// keeps of every ASCII run: at a run's edges, up to the longest window and
// past it, across what ends a run (a character from U+0080 up, a byte LIKE
// reads as one, the end of the title), and in either case.
TEST(AsciiWindowsOnFile, KeywordsFindWhatTheScanFinds)
{
    NoteFile file;
    SearchFile raw(file.path());
    const QList<QPair<QByteArray, QByteArray>> notes{
        {"xLinuxy", "人Linux人"}, {"Lin人ux", "lin\x80ux"}, {"abcdefghijkl", "ab"}, {"cd", "LINUX"},
        {"li\xC0\xAEnux", "a b c d"}, {"xyz", "xy"}, {"50%_off", QByteArray("lin\0ux", 7)}, {"iNUX", "人linuxlinux"}};
    raw.exec("BEGIN");
    for (const auto &[title, content] : notes)
        raw.addNote(QStringLiteral("n"), StoredValue::text(title), StoredValue::text(content));
    raw.exec("COMMIT");
    SqliteEngine connection(file.path());
    ASSERT_TRUE(waitForIndex(connection));
    const QStringList keywords{"linux", "LiNuX", "lin", "inux", "nux", "abcdefgh", "efghijkl", "bcdefghi",
                               "abcdefghi", "defghijkl", "jkl", "kl", "abc", "abcd", "a b", " b c", "xyz", "50%_o",
                               "0%_", "linuxlinux", "uxlinuxl", "xlinuxy", withNul("linux", ""), "lin\u0080ux",
                               // Narrowed by the windows, decided by LIKE.
                               "linux人", "人linuxlinux", "abcdefghijk", "bcdefghijkl%", "lin_x", "x%linux", "ef%jkl"};
    for (const QString &keyword : keywords)
        EXPECT_EQ(indexedSearch(connection, keyword), scanSearch(connection, keyword)) << keyword.toStdString();
    // Each runs through the index, and the searches above mean something.
    EXPECT_TRUE(connection.searchIndex()->statementFor(QStringLiteral("efghijkl")).usesIndex);
    EXPECT_EQ(indexedSearch(connection, QStringLiteral("LiNuX")).titles, QStringList({"xLinuxy", "cd", "iNUX"}));
}


// Patterns with "_", whose notes the index narrows and LIKE decides: the
// one character between may be any character LIKE reads as one, never one
// across the title's end, a NUL, a missing one or a byte LIKE reads as part
// of the character before.
TEST(OneBetweenOnFile, PatternsFindWhatTheScanFinds)
{
    NoteFile file;
    SearchFile raw(file.path());
    const QList<QPair<QByteArray, QByteArray>> notes{
        {"人a风", "春x秋"},   {"人风", "春秋"},          {"的的的", "的人的"},        {"A人b", "明月光人"},
        {"人\x80风", "x"},    {"x人", "风"},             {"人\xF0\x9F\x98\x80风", "y"}, {"明月x人", "Linux"},
        {"明月人", "风人"},   {QByteArray("人\0风", 7), "春"}, {"风a人", "LiNuX"},   {"z", "明月春人秋"},
        {"人\xFF风", "x"}};
    raw.exec("BEGIN");
    int n = 0;
    for (const auto &[title, content] : notes)
        raw.addNote(QStringLiteral("n%1").arg(n++), StoredValue::text(title), StoredValue::text(content));
    raw.exec("COMMIT");
    SqliteEngine connection(file.path());
    ASSERT_TRUE(waitForIndex(connection));
    const QStringList keywords{"人_风", "春_秋", "的_的", "a_B", "A_b", "人_人", "风_人", "明月_人", "月_人", "人__风",
                               "人_风_秋", "_人_", "%人_风%", "人%_风", "人_%风", "l_n_x", "li_ux", "明_春",
                               "月_人秋", "x_春", withNul("人_", "风")};
    for (const QString &keyword : keywords)
        EXPECT_EQ(indexedSearch(connection, keyword), scanSearch(connection, keyword)) << keyword.toStdString();
    for (const QString &keyword : {QStringLiteral("人_风"), QStringLiteral("的_的"), QStringLiteral("%人_风%")})
        EXPECT_TRUE(connection.searchIndex()->statementFor(keyword).usesIndex) << keyword.toStdString();
    EXPECT_EQ(indexedSearch(connection, QStringLiteral("人_风")).titles, QStringList({"人a风", "人😀风", "人\uFFFD风"}));
    EXPECT_EQ(indexedSearch(connection, QStringLiteral("明月_人")).titles, QStringList({"A人b", "明月x人", "z"}));
}


// A character of a pattern in forms that LIKE reads as that character
// though their bytes differ (an overlong form, a sequence with a stray
// continuation byte more), in notes that are most of the file and in a
// few of them: the byte search before LIKE lets none of them go.
class OddFormsOnFile : public ::testing::TestWithParam<int> {};

TEST_P(OddFormsOnFile, PatternsFindWhatTheScanFinds)
{
    NoteFile file;
    SearchFile raw(file.path());
    const QList<QByteArray> forms{"\xF0\x84\xBA\xBA", "\xF8\x80\x84\xBA\xBA", "\xE4\xBA\xBA", "\xE4\xBA\xBA\x80",
                                  "\xE4\xBA", "\xC4\xBA", "\xEF\xBF\xBD", "\xED\xA0\x80"};
    raw.exec("BEGIN");
    for (int i = 0; i < 300; ++i) {
        const QByteArray form = forms[i % forms.size()];
        const bool holds = i % GetParam() == 0;
        raw.addNote(QStringLiteral("n%1").arg(i), StoredValue::text(holds ? "x" + form + "月" : "月"),
                    i % 7 == 0 ? StoredValue::blob(form + "月") : StoredValue::text(holds ? form + "明月" : "明月"));
    }
    raw.exec("COMMIT");
    SqliteEngine connection(file.path());
    ASSERT_TRUE(waitForIndex(connection));
    for (const QString &keyword : {QStringLiteral("人_"), QStringLiteral("_人"), QStringLiteral("人%月"),
                                  QStringLiteral("人明_"), QStringLiteral("x人_"), QStringLiteral("\uFFFD_"),
                                  QStringLiteral("ĺ_"), QStringLiteral("人明月")})
        EXPECT_EQ(indexedSearch(connection, keyword), scanSearch(connection, keyword)) << keyword.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Found, OddFormsOnFile, ::testing::Values(1, 50));

}
