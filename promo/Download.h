#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <QtGlobal>

// Bounds of one download, so that a dead or hostile server can neither
// freeze the window for long nor fill the disk.
struct DownloadLimits {
    qint64 maxBytes = 1024 * 1024;  // enough for the settings file; pictures pass more
    long connectSeconds = 5;         // name lookup, connection and TLS handshake
    long stallSeconds = 10;          // abort when under 1 byte/s for this long
    long maxRedirects = 5;
    // The whole transfer ends by then, however the server answers: callers
    // that share one time budget pass the same deadline to each download.
    QDeadlineTimer deadline{QDeadlineTimer::Forever};
};

// Fetches `address` (http or https only, redirects included) into `path`.
// True only for a complete transfer answered with a 2xx status; then `path`
// is replaced in one step. On any failure, a transfer cut short by the
// deadline included, returns false and leaves an existing file at `path` as
// it was; past the deadline nothing is requested. Never throws. Blocks
// until done.
bool downloadFile(const QString &address, const QString &path);
bool downloadFile(const QString &address, const QString &path, const DownloadLimits &limits);
