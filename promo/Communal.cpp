/*
 * Turns setting values into scrambled hex text and back, and stores or reads them in INI files
 * through IniFile and the code-page text conversions. AccessSetting joins these steps: a write
 * scrambles the encoded value from SettingsStartValue, and a read unscrambles it from the same
 * value, so both sides must share it. The other routines give the program's directory and site
 * address, and download the product's settings file there.
 */
#include "promo/Communal.h"

#include "promo/AnsiText.h"
#include "promo/IniFile.h"

#include <QCoreApplication>

namespace {

quint16 nextKey(quint16 key, quint8 added)
{
    // The sum is taken in 32 bits and cut to 16 on return: key 37 with 65 added gives
    // (102*86784+81371) mod 65536 = 20443.
    return quint16((quint32(key) + added) * 86784u + 81371u);
}

quint8 highByte(quint16 key)
{
    return quint8(key >> 8);
}

} // namespace

QString MakerSiteBaseUrl()
{
    return QStringLiteral(QUORVANE_BASE_URL);
}

QByteArray ScrambleSetting(const QByteArray &plain, quint16 startValue)
{
    quint16 key = startValue;
    QByteArray scrambled;
    scrambled.reserve(plain.size());
    // Each byte is XORed with the key's high byte, and the key then advances by the result. With
    // start value 37 that high byte is 0, so the first byte is written unchanged; after 'A' the
    // key is 20443, and the next byte is XORed with 79.
    for (const char c : plain) {
        const auto p = quint8(c);
        const quint8 s = p ^ highByte(key);
        key = nextKey(key, s);
        // A zero would end the value in an INI file: the byte that would
        // give it is written as it is, which the reader recognises.
        scrambled.append(char(s == 0 ? p : s));
    }
    return HexEncode(scrambled);
}

QByteArray UnscrambleSetting(const QByteArray &hex, quint16 startValue)
{
    quint16 key = startValue;
    QByteArray plain;
    for (const char c : HexDecode(hex)) {
        const auto s = quint8(c);
        // A byte equal to the high byte stood for a zero result, so the key advances by zero, as
        // the writer's did.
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

QByteArray HexEncode(const QByteArray &bytes)
{
    return bytes.toHex().toUpper();
}

QByteArray HexDecode(const QByteArray &hex)
{
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    // An odd last digit is dropped.
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2)
        bytes.append(char((16 * HexDigitValue(hex[i]) + HexDigitValue(hex[i + 1])) & 0xFF));
    return bytes;
}

int HexDigitValue(char digit)
{
    const int code = quint8(digit);
    // 'A' to 'F' map to 10 to 15, which covers the upper case that HexEncode writes.
    return code >= '0' && code <= '9' ? code - '0' : code - 55;
}

QString AccessSetting(const QString &iniPath, quint8 mode, const QString &section,
                      const QString &key, const QString &value)
{
    IniFile ini(iniPath);
    const QByteArray sectionName = EncodeAnsiText(section);
    const QByteArray keyName = EncodeAnsiText(key);
    if (mode == SettingsWriteMode) {
        ini.writeValue(sectionName, keyName,
                       ScrambleSetting(EncodeAnsiText(value), SettingsStartValue));
        return {};
    }
    return DecodeAnsiText(UnscrambleSetting(ini.readValue(sectionName, keyName),
                                            SettingsStartValue));
}

QString AppDirectory()
{
    return QCoreApplication::applicationDirPath() + u'/';
}

bool FetchSettingsFile(const QString &productCode)
{
    return DownloadFile(MakerSiteBaseUrl() + productCode + QStringLiteral(".rar"),
                        AppDirectory() + QStringLiteral("SetConfig.ini"));
}
