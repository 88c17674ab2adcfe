// Jet text as stored, byte for byte, and the text it holds.
#include "tests/support/QtPrinters.h"

#include "tools/import/JetText.h"

#include <gtest/gtest.h>

namespace {

struct UnicodeCase {
    const char *name;
    QByteArray stored;
    QString text;
    friend void PrintTo(const UnicodeCase &c, std::ostream *out) { *out << c.name; }
};

class JetUnicodeText : public ::testing::TestWithParam<UnicodeCase> {};

TEST_P(JetUnicodeText, DecodesToTheStoredCharacters)
{
    const UnicodeCase &c = GetParam();
    const QString text = decodeJetUnicodeText(c.stored);
    EXPECT_EQ(text, c.text);
    EXPECT_FALSE(text.isNull());
}

INSTANTIATE_TEST_SUITE_P(
    JetText, JetUnicodeText,
    ::testing::Values(
        UnicodeCase{"Empty", QByteArray(""), ""},
        UnicodeCase{"TwoByteUnits", QByteArray("A\0-N\r\0\n\0", 8), "A中\r\n"},
        UnicodeCase{"SurrogatePairs", QByteArray("=\xd8\0\xde@\xd8\0\xdc", 8), "😀𠀀"},
        UnicodeCase{"HalfAUnitAtTheEnd", QByteArray("a\0b", 3), "a"},
        UnicodeCase{"CompressedEmpty", QByteArray("\xff\xfe", 2), ""},
        UnicodeCase{"CompressedSingleBytes", QByteArray("\xff\xfeHi\xbd\xa9\r\n", 8), "Hi½©\r\n"},
        UnicodeCase{"CompressedSwitchingRuns", QByteArray("\xff\xfe" "A\0-N\x87\x65\0B", 10), "A中文B"},
        // A writer compresses no text with a two-byte unit whose low byte
        // is zero (U+1F600's second unit is 0xDE00): this one has none.
        UnicodeCase{"CompressedEndingInATwoByteRun", QByteArray("\xff\xfe" "x\0=\xd8\x01\xde", 8), "x😁"},
        UnicodeCase{"CompressedHalfAUnitAtTheEnd", QByteArray("\xff\xfe" "a\0-", 5), "a"},
        // Only the two bytes at the start mark the compressed form.
        UnicodeCase{"FfFeLaterIsText", QByteArray("a\0\xff\xfe", 4), "a\ufeff"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(JetText, CodePageTextOfAJet3File)
{
    EXPECT_EQ(decodeJetCodePageText(QByteArray("\xd6\xd0\xce\xc4\r\n"), 936), QStringLiteral("中文\r\n"));
    EXPECT_EQ(decodeJetCodePageText(QByteArray("caf\xe9"), 1252), QStringLiteral("café"));
    EXPECT_FALSE(decodeJetCodePageText(QByteArray(), 936).isNull());
}

}
