#include "promo/Download.h"

#include <QSaveFile>
#include <curl/curl.h>
#include <memory>

namespace {

// Where the write callback puts the body, and how much it has taken.
struct Transfer {
    QSaveFile *file;
    qint64 received = 0;
    qint64 maxBytes;
};

// Returning less than offered aborts the transfer: a body over the cap is
// refused here because a server need not announce its size.
size_t writeBody(char *data, size_t size, size_t count, void *userData)
{
    auto *transfer = static_cast<Transfer *>(userData);
    const size_t bytes = size * count;
    if (transfer->received + qint64(bytes) > transfer->maxBytes)
        return 0;
    if (transfer->file->write(data, qint64(bytes)) != qint64(bytes))
        return 0;
    transfer->received += qint64(bytes);
    return bytes;
}

struct EasyHandleDeleter {
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};

bool transfer(const QByteArray &address, QSaveFile &file, const DownloadLimits &limits)
{
    std::unique_ptr<CURL, EasyHandleDeleter> curl(curl_easy_init());
    if (!curl)
        return false;
    CURL *handle = curl.get();

    Transfer body{&file, 0, limits.maxBytes};
    const bool configured =
        curl_easy_setopt(handle, CURLOPT_URL, address.constData()) == CURLE_OK
        && curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK
        && curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK
        && curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK
        && curl_easy_setopt(handle, CURLOPT_MAXREDIRS, limits.maxRedirects) == CURLE_OK
        && curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK
        && curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK
        && curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds) == CURLE_OK
        && curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK
        && curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, limits.stallSeconds) == CURLE_OK
        && curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                            curl_off_t(limits.maxBytes)) == CURLE_OK
        && curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
        && curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, writeBody) == CURLE_OK
        && curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body) == CURLE_OK;
    if (!configured)
        return false;
    if (!limits.deadline.isForever()) {
        // The connection and name lookup count too: libcurl holds every
        // phase to this one limit.
        const qint64 left = limits.deadline.remainingTime();
        if (left <= 0 || curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, long(left)) != CURLE_OK)
            return false;
    }

    if (curl_easy_perform(handle) != CURLE_OK)
        return false;
    long status = 0;
    if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK)
        return false;
    return status >= 200 && status < 300;
}

} // namespace

bool downloadFile(const QString &address, const QString &path)
{
    return downloadFile(address, path, DownloadLimits{});
}

bool downloadFile(const QString &address, const QString &path, const DownloadLimits &limits)
{
    try {
        if (address.isEmpty() || path.isEmpty() || limits.deadline.hasExpired())
            return false;
        // The body goes to a temporary file beside the destination, which
        // takes its place only after a complete transfer; an unfinished
        // QSaveFile is discarded and the earlier file stays as it was.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        if (!transfer(address.toUtf8(), file, limits))
            return false;
        return file.commit();
    } catch (...) {
        return false;
    }
}
