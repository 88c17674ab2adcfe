/*
 * Writes and checks the SHA-256 file kept beside each copy. record hashes the finished content in
 * 1 MiB chunks and writes one `sha256sum`-style line to a hidden ".partial" file, then syncs it
 * and renames it over the final name. verify rehashes the copy and compares the result with the
 * first 64 characters recorded.
 */
#include "notesfile/backup/CopyDigest.h"

#include "common/Failure.h"
#include "notesfile/FileSync.h"
#include "notesfile/TemporaryFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <optional>

namespace {

constexpr qint64 chunkBytes = 1024 * 1024;
// 64 hexadecimal digits, two spaces, the name and a line feed: anything
// longer is not a digest file of ours.
constexpr qint64 longestDigestFile = 4096;

// Returns the lowercase hex digest. It returns nullopt when the file cannot be opened or read, or
// when the cancel flag is set; the flag is checked before each chunk.
std::optional<QByteArray> digestOf(const QString &path, const std::atomic_bool *cancel)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray chunk(chunkBytes, Qt::Uninitialized);
    for (;;) {
        if (cancel && cancel->load())
            return std::nullopt;
        const qint64 read = file.read(chunk.data(), chunk.size());
        if (read < 0)
            return std::nullopt;
        if (read == 0)
            break;
        hash.addData(QByteArrayView(chunk.constData(), read));
    }
    return hash.result().toHex();
}

}

QString CopyDigest::pathFor(const QString &copyPath)
{
    return copyPath + QStringLiteral(".sha256");
}

void CopyDigest::record(const QString &contentPath, const QString &copyPath)
{
    const std::optional<QByteArray> digest = digestOf(contentPath, nullptr);
    if (!digest)
        throw Failure(QStringLiteral("无法读取“%1”来计算校验值。").arg(QDir::toNativeSeparators(contentPath)));
    const QString target = pathFor(copyPath);
    TemporaryFile temporary(QFileInfo(target).dir().filePath(QLatin1Char('.') + QFileInfo(target).fileName()
                                                             + QStringLiteral(".partial")));
    QFile file(temporary.path());
    // The line carries the copy's final name, not the partial content path, so `sha256sum -c` run
    // in the folder finds the copy after its rename.
    const QByteArray line = *digest + "  " + QFile::encodeName(QFileInfo(copyPath).fileName()) + '\n';
    if (!file.open(QIODevice::WriteOnly) || file.write(line) != line.size() || !file.flush()
        || !FileSync::file(temporary.path()))
        throw Failure(QStringLiteral("无法写入校验值文件“%1”：%2").arg(QDir::toNativeSeparators(target), file.errorString()));
    file.close();
    // Ours alone: a digest an interrupted copy left under this name is replaced.
    if (std::rename(QFile::encodeName(temporary.path()).constData(), QFile::encodeName(target).constData()) != 0)
        throw Failure(QStringLiteral("无法写入校验值文件“%1”：%2")
                          .arg(QDir::toNativeSeparators(target), FileSync::systemError(errno)));
    temporary.placed();
}

CopyDigest::Verdict CopyDigest::verify(const QString &copyPath, const std::atomic_bool *cancel)
{
    QFile file(pathFor(copyPath));
    if (!file.exists())
        return Verdict::Missing;
    // A digest file that is too large to be ours, or that cannot be opened, counts as Differs, not
    // as Missing.
    if (!file.open(QIODevice::ReadOnly) || file.size() > longestDigestFile)
        return Verdict::Differs;
    const QByteArray recorded = file.readAll().left(64);
    const std::optional<QByteArray> actual = digestOf(copyPath, cancel);
    // Cancellation is tested after hashing because digestOf returns nullopt both for a cancel and
    // for a read error; without this test a cancelled check would read as Differs.
    if (cancel && cancel->load())
        return Verdict::Cancelled;
    return actual && *actual == recorded ? Verdict::Matches : Verdict::Differs;
}
