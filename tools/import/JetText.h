#pragma once

#include <QByteArrayView>
#include <QString>

// Text as a Jet file stores it, turned into a QString without loss. An
// empty stored value gives an empty, never a null, QString.

// Jet 4 and later: UTF-16LE code units, so characters outside the Basic
// Multilingual Plane arrive as their surrogate pairs. A value that starts
// with 0xFF 0xFE is in the compressed form: single bytes for code units
// below 0x100, a 0x00 byte switching between one-byte and two-byte runs.
QString decodeJetUnicodeText(QByteArrayView stored);

// Jet 3: single- or double-byte text in the file's code page (936 for a
// Simplified-Chinese file). Throws Failure when the code page is unknown.
QString decodeJetCodePageText(QByteArrayView stored, int codePage);
