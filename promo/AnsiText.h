#pragma once

#include <QByteArray>
#include <QString>

// Conversion between Unicode and code page 936 (GBK), the code page in
// which settings values are stored, so that files written on Windows read
// the same here.

// A character that code page 936 cannot hold becomes "?".
QByteArray encodeAnsiText(const QString &text);

// A byte sequence that is not valid code page 936 becomes U+FFFD.
QString decodeAnsiText(const QByteArray &bytes);

// Bytes in the code page `encoding` names (as iconv knows it: "CP1252",
// "CP936"); a sequence that is not valid there becomes U+FFFD.
QString decodeCodePageText(const QByteArray &bytes, const char *encoding);
