#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The routines that belong to no window. Every one takes and returns values
// and keeps nothing between calls.

// The start value of the settings scrambling. Settings files served to the
// program must be written with this same number (quorvane-settings does).
inline constexpr quint16 SettingsStartValue = 37;

// Mode byte of AccessSetting that writes; any other value reads.
inline constexpr quint8 SettingsWriteMode = 1;

// The maker's web site, ending in "/": where the settings file is fetched
// from, and the link of a banner that has no picture.
QString MakerSiteBaseUrl();

// Byte texts: a plain value is code page 936 bytes, a scrambled value is
// text of upper-case hex digit pairs.
QByteArray ScrambleSetting(const QByteArray &plain, quint16 startValue);
QByteArray UnscrambleSetting(const QByteArray &hex, quint16 startValue);
QByteArray HexEncode(const QByteArray &bytes);
QByteArray HexDecode(const QByteArray &hex);
int HexDigitValue(char digit);

// Writes `value` scrambled under [section] key when `mode` is
// SettingsWriteMode and returns an empty text; otherwise returns the
// unscrambled value stored there, empty when the file, the section or the
// key is missing. A failed write throws Failure("Unable to write to {path}").
QString AccessSetting(const QString &iniPath, quint8 mode, const QString &section,
                      const QString &key, const QString &value);

// The running executable's directory, ending in "/".
QString AppDirectory();

// Bounds of one download, so that a dead or hostile server can neither
// freeze the window for long nor fill the disk.
struct DownloadLimits {
    qint64 maxBytes = 1024 * 1024;  // enough for the settings file; pictures pass more
    long connectSeconds = 5;         // name lookup, connection and TLS handshake
    long stallSeconds = 10;          // abort when under 1 byte/s for this long
    long maxRedirects = 5;
};

// Fetches `address` (http or https only, redirects included) into `path`.
// True only for a complete transfer answered with a 2xx status; then `path`
// is replaced in one step. On any failure returns false and leaves an
// existing file at `path` as it was. Never throws. Blocks until done.
bool DownloadFile(const QString &address, const QString &path);
bool DownloadFile(const QString &address, const QString &path, const DownloadLimits &limits);

// Downloads the product's settings file into AppDirectory() + "SetConfig.ini".
bool FetchSettingsFile(const QString &productCode);
