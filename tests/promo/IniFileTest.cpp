/*
 * Tests IniFile against real files in a fresh temporary directory. Each test writes raw bytes with
 * writeFile, builds an IniFile on path() and then checks what readValue returns, or the exact
 * bytes that writeValue leaves, through fileContent. The tests cover lookup rules, quote and
 * length handling, edits that leave every other line alone, files with a byte-order mark or
 * lone-CR endings, and Failure messages for paths that cannot be written. The table-driven suites
 * name each generated test after the case's name field.
 */
#include "tests/promo/SettingsFileFixture.h"

#include "common/Failure.h"
#include "promo/IniFile.h"

namespace {

class IniFileTest : public SettingsFileFixture {
protected:
    // Lists hidden files as well as regular ones, so TouchesOnlyItsOwnLine can check that a write
    // leaves SetConfig.ini as the only file in the directory.
    QStringList filesInDirectory() const
    {
        return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
    }
};

} // namespace

TEST_F(IniFileTest, MissingFileSectionOrKeyReadsEmpty)
{
    // No file exists yet at this point, so this read covers the missing-file case.
    EXPECT_EQ(IniFile(path()).readValue("kovadupath", "fname1"), QByteArray());
    writeFile("[kovadupath]\r\nfname1=AB\r\n");
    EXPECT_EQ(IniFile(path()).readValue("kovadulink", "fname1"), QByteArray());
    EXPECT_EQ(IniFile(path()).readValue("kovadupath", "fname2"), QByteArray());
}

TEST_F(IniFileTest, NamesMatchWithoutRegardToCase)
{
    writeFile("[KovaduPath]\r\nFNAME1=AB\r\n");
    IniFile ini(path());
    EXPECT_EQ(ini.readValue("kovadupath", "fname1"), QByteArray("AB"));

    // The names differ in case from the file's, yet the existing line is replaced and the file
    // keeps its own spelling of section and key.
    ini.writeValue("KOVADUPATH", "Fname1", "CD");
    EXPECT_EQ(fileContent(), QByteArray("[KovaduPath]\r\nFNAME1=CD\r\n"));
}

TEST_F(IniFileTest, ReadsTheFirstSectionAndKeyOfThatName)
{
    writeFile("fname1=outside\n[other]\nfname1=other\n[a]\n; fname1=comment\nfname1 = one \n"
              "fname1=two\n[a]\nfname1=three\n");
    // Trace: the key before any section and the one in [other] are skipped, and so is the ';'
    // comment line in [a]. "fname1 = one " trims to "one", and the later "two" and the second [a]
    // are never reached.
    EXPECT_EQ(IniFile(path()).readValue("a", "fname1"), QByteArray("one"));
}

TEST_F(IniFileTest, QuotesAroundAValueAreDropped)
{
    // A matching pair of quotes is removed, but a lone opening quote stays part of the value.
    writeFile("[s]\nd=\"quoted\"\ns='single'\nhalf=\"open\n");
    IniFile ini(path());
    EXPECT_EQ(ini.readValue("s", "d"), QByteArray("quoted"));
    EXPECT_EQ(ini.readValue("s", "s"), QByteArray("single"));
    EXPECT_EQ(ini.readValue("s", "half"), QByteArray("\"open"));
}

TEST_F(IniFileTest, ReadsAtMost2047Characters)
{
    QByteArray value;
    // The value cycles A to Z over 3000 bytes, so cutting it at 2047 gives a result that can be
    // told apart.
    for (int i = 0; i < 3000; ++i)
        value.append(char('A' + i % 26));
    writeFile("[s]\r\nk=" + value + "\r\n");
    EXPECT_EQ(IniFile(path()).readValue("s", "k"), value.left(2047));
}

TEST_F(IniFileTest, WriteCreatesFileWithWindowsLineEndings)
{
    // The file does not exist before this write.
    IniFile(path()).writeValue("kovadupath", "fname1", "61CDD6");
    EXPECT_EQ(fileContent(), QByteArray("[kovadupath]\r\nfname1=61CDD6\r\n"));
    EXPECT_EQ(IniFile(path()).readValue("kovadupath", "fname1"), QByteArray("61CDD6"));
}

// One edit: the exact bytes before, the section and key that are set to "NEW", and the exact bytes
// expected after.
struct WriteCase {
    const char *name;
    QByteArray before;
    QByteArray section;
    QByteArray key;
    QByteArray after;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const WriteCase &c, std::ostream *os)
{
    *os << c.name;
}

class IniWriteCases : public IniFileTest, public testing::WithParamInterface<WriteCase> {};

// Every line the write does not concern stays byte for byte.
TEST_P(IniWriteCases, TouchesOnlyItsOwnLine)
{
    writeFile(GetParam().before);
    IniFile(path()).writeValue(GetParam().section, GetParam().key, "NEW");
    EXPECT_EQ(fileContent(), GetParam().after);
    EXPECT_EQ(IniFile(path()).readValue(GetParam().section, GetParam().key), QByteArray("NEW"));
    // The write must leave no other file in the directory, hidden ones included.
    EXPECT_EQ(filesInDirectory(), QStringList{QStringLiteral("SetConfig.ini")});
}

// Traces: in ReplacesValue only "k = OLD" is rewritten, as "k=NEW", while "  x = 1 " keeps its
// spaces. A new key goes after the section's last entry and before the blank line, using the
// file's own line ending. A missing final ending is added first. A new section is appended after a
// trailing comment. The lambda makes each case's name part of the test name.
INSTANTIATE_TEST_SUITE_P(
    Table, IniWriteCases,
    testing::Values(
        WriteCase{"ReplacesValue",
                  "; made by hand\r\n[a]\r\n  x = 1 \r\nk = OLD\r\n\r\n[b]\r\nk=keep\r\n",
                  "a", "k",
                  "; made by hand\r\n[a]\r\n  x = 1 \r\nk=NEW\r\n\r\n[b]\r\nk=keep\r\n"},
        WriteCase{"AddsKeyAfterTheSectionsLastEntry",
                  "[a]\nx=1\n\n[b]\ny=2",
                  "a", "k",
                  "[a]\nx=1\nk=NEW\n\n[b]\ny=2"},
        WriteCase{"AddsKeyToTheLastSectionWithoutFinalNewline",
                  "[a]\r\nx=1",
                  "a", "k",
                  "[a]\r\nx=1\r\nk=NEW\r\n"},
        WriteCase{"AddsSectionAtTheEnd",
                  "[a]\nx=1\n; tail comment",
                  "b", "k",
                  "[a]\nx=1\n; tail comment\n[b]\nk=NEW\n"},
        WriteCase{"AddsKeyUnderAnEmptySection",
                  "[a]\n[b]\ny=2\n",
                  "a", "k",
                  "[a]\nk=NEW\n[b]\ny=2\n"},
        WriteCase{"KeepsBytesOutsideAscii",
                  "[\xD6\xD0]\r\nk=\xB6\xAB\r\n[a]\r\nk=1\r\n",
                  "a", "k",
                  "[\xD6\xD0]\r\nk=\xB6\xAB\r\n[a]\r\nk=NEW\r\n"}),
    [](const testing::TestParamInfo<WriteCase> &info) { return info.param.name; });

TEST_F(IniFileTest, FoldsOnlySingleByteLetters)
{
    // 0xB6 0x61 and 0xB6 0x41 are two different double-byte characters whose
    // trail bytes look like a and A.
    writeFile("[\xB6\x61]\nk=1\n");
    // The trail byte after a lead byte is not case-folded, so this name finds nothing, while the
    // single-byte key K still matches k.
    EXPECT_EQ(IniFile(path()).readValue("\xB6\x41", "k"), QByteArray());
    EXPECT_EQ(IniFile(path()).readValue("\xB6\x61", "K"), QByteArray("1"));
}

TEST_F(IniFileTest, UnwritablePathFailsWithItsName)
{
    writeFile("[a]\nk=1\n");
    // The targets are a path in a missing directory, a path beneath a regular file, and the
    // directory itself.
    const QString paths[] = {
        m_dir.filePath(QStringLiteral("missing/SetConfig.ini")),
        path() + QStringLiteral("/inside-a-file.ini"),
        m_dir.path(),
    };
    for (const QString &target : paths) {
        try {
            IniFile(target).writeValue("a", "k", "v");
            ADD_FAILURE() << "no failure for " << target.toStdString();
        } catch (const Failure &failure) {
            EXPECT_EQ(failure.message(), QStringLiteral("Unable to write to ") + target);
        }
    }
    // None of the failed writes changed the existing file.
    EXPECT_EQ(fileContent(), QByteArray("[a]\nk=1\n"));
}

// What a web server may send: a UTF-8 byte-order mark in front of the first
// section, and lines ended by a lone CR (or mixed endings).
struct ServedCase {
    const char *name;
    // Raw file bytes. The section and key are given in the program's code page, and value is what
    // readValue must return.
    QByteArray content;
    QByteArray section;
    QByteArray key;
    QByteArray value;
};

void PrintTo(const ServedCase &c, std::ostream *os)
{
    *os << c.name;
}

class ServedFiles : public IniFileTest, public testing::WithParamInterface<ServedCase> {};

TEST_P(ServedFiles, ReadAsTheProfileFunctionsRead)
{
    writeFile(GetParam().content);
    EXPECT_EQ(IniFile(path()).readValue(GetParam().section, GetParam().key), GetParam().value);
}

// NoMarkKeepsBytes: two of the three mark bytes are not treated as a mark. They stay in front of
// "[a]", so no section [a] is found and the read is empty. The lone-CR cases show that CR alone
// ends a line, including in a last section that has no final ending.
INSTANTIATE_TEST_SUITE_P(
    Table, ServedFiles,
    testing::Values(
        ServedCase{"Utf8Mark", "\xEF\xBB\xBF[kovadupath]\r\nfname1=61CDD6\r\n", "kovadupath", "fname1", "61CDD6"},
        ServedCase{"Utf8MarkBeforeAKey", "\xEF\xBB\xBF" "fname1=outside\n[a]\nfname1=in\n", "a", "fname1", "in"},
        // UTF-8 names and values come out in the program's code page.
        ServedCase{"Utf8MarkAndChineseText", "\xEF\xBB\xBF[\xE4\xB8\xAD]\n\xE5\x80\xBC=\xE5\x80\xBC\n",
                   "\xD6\xD0", "\xD6\xB5", "\xD6\xB5"},
        ServedCase{"CarriageReturnsOnly", "[a]\rx=1\rk=61CDD6\r[b]\rk=2\r", "a", "k", "61CDD6"},
        ServedCase{"CarriageReturnsOnlyLastSection", "[a]\rx=1\r[b]\rk=2", "b", "k", "2"},
        ServedCase{"MixedEndings", "[a]\r\nx=1\rk=3\n[b]\rk=2\r\n", "a", "k", "3"},
        ServedCase{"NoMarkKeepsBytes", "\xEF\xBB[a]\nk=1\n", "a", "k", ""}),
    [](const testing::TestParamInfo<ServedCase> &info) { return info.param.name; });

TEST_F(IniFileTest, WritingKeepsTheMarkTheEncodingAndTheLineEndings)
{
    // The file has a byte-order mark, a UTF-8 section name and lone-CR line endings.
    writeFile("\xEF\xBB\xBF[\xE4\xB8\xAD]\rk=1\r");
    IniFile ini(path());
    ini.writeValue("\xD6\xD0", "k", "2");
    // The second write adds a key that the file lacks, so it is appended under the section in
    // UTF-8 and ended with CR.
    ini.writeValue("\xD6\xD0", "\xD6\xB5", "3");
    EXPECT_EQ(fileContent(), QByteArray("\xEF\xBB\xBF[\xE4\xB8\xAD]\rk=2\r\xE5\x80\xBC=3\r"));
    // The same object reads back its own write.
    EXPECT_EQ(ini.readValue("\xD6\xD0", "\xD6\xB5"), QByteArray("3"));
}

// Of a line longer than the read limit only its start is read; the lines
// after it read as usual.
TEST_F(IniFileTest, AnOverlongLineIsReadOnlyInPart)
{
    // The line is three times the read limit. The value comes back cut to MaxValueLength, and the
    // next line's key is still found.
    const QByteArray longValue(IniFile::MaxReadLineLength * 3, 'A');
    writeFile("[a]\nlong=" + longValue + "\nk=1\n");
    EXPECT_EQ(IniFile(path()).readValue("a", "long"), longValue.left(IniFile::MaxValueLength));
    EXPECT_EQ(IniFile(path()).readValue("a", "k"), QByteArray("1"));
}
