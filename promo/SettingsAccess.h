#pragma once

#include <QString>
#include <QtGlobal>

// Mode byte of accessSetting that writes; any other value reads.
inline constexpr quint8 settingsWriteMode = 1;
inline constexpr quint8 settingsReadMode = 0;

// Writes `value` scrambled under [section] key when `mode` is
// settingsWriteMode and returns an empty text; otherwise returns the
// unscrambled value stored there, empty when the file, the section or the
// key is missing. A failed write throws Failure("Unable to write to {path}").
QString accessSetting(const QString &iniPath, quint8 mode, const QString &section,
                      const QString &key, const QString &value);
