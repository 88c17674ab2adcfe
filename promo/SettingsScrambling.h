#pragma once

#include <QByteArray>
#include <QtGlobal>

// The reversible scrambling of the values in the promotion settings file.
// A plain value is code page 936 bytes, a scrambled value is text of
// upper-case hex digit pairs.

// The start value of the settings scrambling. Settings files served to the
// program must be written with this same number (quorvane-settings does).
inline constexpr quint16 settingsStartValue = 37;

QByteArray scrambleSetting(const QByteArray &plain, quint16 startValue);
QByteArray unscrambleSetting(const QByteArray &hex, quint16 startValue);
QByteArray hexEncode(const QByteArray &bytes);
QByteArray hexDecode(const QByteArray &hex);
int hexDigitValue(char digit);
