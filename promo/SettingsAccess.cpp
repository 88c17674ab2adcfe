/*
 * Reads or writes one setting in an INI file. Section, key and value are converted to ANSI bytes,
 * and values are scrambled with settingsStartValue on write and unscrambled with it on read.
 */
#include "promo/SettingsAccess.h"

#include "promo/AnsiText.h"
#include "promo/IniFile.h"
#include "promo/SettingsScrambling.h"

QString accessSetting(const QString &iniPath, quint8 mode, const QString &section,
                      const QString &key, const QString &value)
{
    IniFile ini(iniPath);
    const QByteArray sectionName = encodeAnsiText(section);
    const QByteArray keyName = encodeAnsiText(key);
    // Any mode other than settingsWriteMode reads.
    if (mode == settingsWriteMode) {
        ini.writeValue(sectionName, keyName,
                       scrambleSetting(encodeAnsiText(value), settingsStartValue));
        return {};
    }
    return decodeAnsiText(unscrambleSetting(ini.readValue(sectionName, keyName),
                                            settingsStartValue));
}
