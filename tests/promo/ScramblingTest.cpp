#include "promo/SettingsScrambling.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

QByteArray bytesOneTo255()
{
    QByteArray bytes;
    for (int b = 1; b <= 255; ++b)
        bytes.append(char(b));
    return bytes;
}

// Start values for which scrambling `plain` does not come back unchanged, or
// yields a zero byte.
QList<int> failingStartValues(const QByteArray &plain)
{
    QList<int> failing;
    for (int start = 0; start <= 0xFFFF; ++start) {
        const QByteArray scrambled = scrambleSetting(plain, quint16(start));
        if (unscrambleSetting(scrambled, quint16(start)) != plain
            || hexDecode(scrambled).contains('\0'))
            failing.append(start);
    }
    return failing;
}

} // namespace

TEST(Scrambling, EveryStartValueGivesThreeLettersBack)
{
    EXPECT_EQ(failingStartValues("abc"), QList<int>{});
}

TEST(Scrambling, EveryStartValueGivesEveryNonZeroByteBack)
{
    EXPECT_EQ(failingStartValues(bytesOneTo255()), QList<int>{});
}

TEST(Scrambling, EmptyStaysEmpty)
{
    EXPECT_EQ(scrambleSetting({}, settingsStartValue), QByteArray());
    EXPECT_EQ(unscrambleSetting({}, settingsStartValue), QByteArray());
}

TEST(Scrambling, TextIsTwoUpperCaseHexDigitsPerByte)
{
    static const QRegularExpression hexDigits(QStringLiteral("^[0-9A-F]*$"));
    const QByteArray all = bytesOneTo255();
    for (const quint16 start : {quint16(0), settingsStartValue, quint16(0xFFFF)}) {
        for (qsizetype n = 0; n <= all.size(); n += 17) {
            const QByteArray scrambled = scrambleSetting(all.left(n), start);
            EXPECT_EQ(scrambled.size(), 2 * n);
            EXPECT_TRUE(hexDigits.match(QString::fromLatin1(scrambled)).hasMatch()) << scrambled.constData();
        }
    }
}

// Anchors worked out by hand from the algorithm; 86784 is 21248 modulo 65536.
TEST(Scrambling, HandComputedVectors)
{
    // "abc" from 37. 'a' 0x61 ^ high 0x00 = 0x61;
    //   key = (37 + 97) * 21248 + 81371 = 2928603 -> mod 65536 = 45019 = 0xAFDB.
    // 'b' 0x62 ^ 0xAF = 0xCD;
    //   key = (45019 + 205) * 21248 + 81371 = 961000923 -> mod 65536 = 46555 = 0xB5DB.
    // 'c' 0x63 ^ 0xB5 = 0xD6.
    EXPECT_EQ(scrambleSetting("abc", 37), QByteArray("61CDD6"));
    EXPECT_EQ(unscrambleSetting("61CDD6", 37), QByteArray("abc"));

    // 中 in code page 936 is D6 D0. 0xD6 ^ 0x00 = 0xD6;
    //   key = (37 + 214) * 21248 + 81371 = 5414619 -> mod 65536 = 40667 = 0x9EDB.
    // 0xD0 ^ 0x9E = 0x4E.
    EXPECT_EQ(scrambleSetting("\xD6\xD0", 37), QByteArray("D64E"));

    // "AB" from 0x4100: 'A' equals the high byte 0x41, so it is written as it
    // is and the key advances by 0: 0x4100 * 0x5300 is 0 modulo 65536, so
    //   key = 81371 mod 65536 = 15835 = 0x3DDB. 'B' 0x42 ^ 0x3D = 0x7F.
    EXPECT_EQ(scrambleSetting("AB", 0x4100), QByteArray("417F"));
    EXPECT_EQ(unscrambleSetting("417F", 0x4100), QByteArray("AB"));
}

TEST(Scrambling, ZeroByteUnderAZeroHighByteComesBack)
{
    // From 37 the high byte is 0: a zero byte scrambles to zero and is read
    // back by the high-byte rule.
    EXPECT_EQ(scrambleSetting(QByteArray(1, '\0'), 37), QByteArray("00"));
    EXPECT_EQ(unscrambleSetting("00", 37), QByteArray(1, '\0'));
}

TEST(Scrambling, ZeroByteUnderANonZeroHighByteIsLost)
{
    const QByteArray plain("\0xyz", 4);
    const QByteArray back = unscrambleSetting(scrambleSetting(plain, 0x4100), 0x4100);
    ASSERT_EQ(back.size(), plain.size());
    EXPECT_EQ(back[0], '\x41');
    EXPECT_NE(back.mid(1), QByteArray("xyz"));
}

TEST(hexEncode, UpperCaseWithLeadingZero)
{
    EXPECT_EQ(hexEncode(QByteArray("\x00\x0F\xA0\xFF\x5c", 5)), QByteArray("000FA0FF5C"));
    EXPECT_EQ(hexEncode({}), QByteArray());
}

struct HexDecodeCase {
    const char *hex;
    QByteArray bytes;
};

void PrintTo(const HexDecodeCase &c, std::ostream *os)
{
    *os << '"' << c.hex << '"';
}

class HexDecodeCases : public testing::TestWithParam<HexDecodeCase> {};

TEST_P(HexDecodeCases, DecodesByTheDigitRule)
{
    EXPECT_EQ(hexDecode(GetParam().hex), GetParam().bytes) << GetParam().hex;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HexDecodeCases,
    testing::Values(HexDecodeCase{"", ""},
                    HexDecodeCase{"0A", "\x0A"},
                    HexDecodeCase{"0a", "\x2A"},          // small a counts 42
                    HexDecodeCase{"a0", "\xA0"},          // 42 * 16 = 672, low 8 bits 160
                    HexDecodeCase{"A0", "\xA0"},
                    HexDecodeCase{"414", "A"},            // the unpaired 4 is dropped
                    HexDecodeCase{"4", ""},
                    HexDecodeCase{"FF7f", "\xFF\x9F"},    // 7 * 16 + 47 = 159
                    HexDecodeCase{"G0", QByteArray(1, '\0')}, // 16 * 16 = 256, low 8 bits 0
                    HexDecodeCase{"  ", "y"}));           // (-23) * 16 - 23 = -391 -> 121

TEST(hexDigitValue, DigitsAndTheCodeMinus55Rule)
{
    const std::pair<char, int> table[] = {
        {'0', 0}, {'9', 9}, {'A', 10}, {'F', 15}, {'G', 16},
        {'a', 42}, {'f', 47}, {' ', -23}, {'\xFF', 200},
    };
    for (const auto &[digit, value] : table)
        EXPECT_EQ(hexDigitValue(digit), value) << digit;
}
