/*
 * Scrambles each byte by XOR with the high byte of a 16-bit key, which then advances by the byte
 * just written. The result is hex-encoded, and unscrambling replays the same key sequence.
 */
#include "promo/SettingsScrambling.h"

namespace {

quint16 nextKey(quint16 key, quint8 added)
{
    // The product wraps to 16 bits through the cast. With the start value 37, the high byte is 0,
    // so the first byte comes out unchanged.
    return quint16((quint32(key) + added) * 86784u + 81371u);
}

quint8 highByte(quint16 key)
{
    return quint8(key >> 8);
}

} // namespace

QByteArray scrambleSetting(const QByteArray &plain, quint16 startValue)
{
    quint16 key = startValue;
    QByteArray scrambled;
    scrambled.reserve(plain.size());
    for (const char c : plain) {
        const auto p = quint8(c);
        const quint8 s = p ^ highByte(key);
        // When s is 0 the key advances by 0, which matches the reader's nextKey(key, 0).
        key = nextKey(key, s);
        // A zero would end the value in an INI file: the byte that would
        // give it is written as it is, which the reader recognises.
        scrambled.append(char(s == 0 ? p : s));
    }
    return hexEncode(scrambled);
}

QByteArray unscrambleSetting(const QByteArray &hex, quint16 startValue)
{
    quint16 key = startValue;
    QByteArray plain;
    for (const char c : hexDecode(hex)) {
        const auto s = quint8(c);
        // A stored byte equal to the high byte can only come from the zero case, because XOR would
        // have given 0. That byte is the plain byte itself.
        if (s == highByte(key)) {
            plain.append(char(s));
            key = nextKey(key, 0);
        } else {
            plain.append(char(s ^ highByte(key)));
            key = nextKey(key, s);
        }
    }
    return plain;
}

QByteArray hexEncode(const QByteArray &bytes)
{
    return bytes.toHex().toUpper();
}

QByteArray hexDecode(const QByteArray &hex)
{
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    // A trailing odd digit is ignored.
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2)
        bytes.append(char((16 * hexDigitValue(hex[i]) + hexDigitValue(hex[i + 1])) & 0xFF));
    return bytes;
}

int hexDigitValue(char digit)
{
    const int code = quint8(digit);
    // Only '0'–'9' and upper-case 'A'–'F' give 0–15.
    return code >= '0' && code <= '9' ? code - '0' : code - 55;
}
