/*
 * Names the user's notes directory and file, and copies a supplied notes file to its target only
 * when nothing is there, writing it under a temporary name and hard-linking it into place.
 */
#include "startup/NotesDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The new name must survive a power cut as well as the copy's bytes.
void syncDirectory(const QString &dir)
{
    // A directory that cannot be opened is left unsynced; the sync is best effort.
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

QString userNotesDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/quorvane");
}

QString userNotesFile()
{
    return userNotesDirectory() + QStringLiteral("/秘书.mdb");
}

QString placeSuppliedNotes(const QString &supplied, const QString &target)
{
    const QFileInfo placed(target);
    // isSymLink also catches a dangling link, for which exists() is false.
    if (placed.exists() || placed.isSymLink())
        return {};

    QFile source(supplied);
    if (!source.open(QIODevice::ReadOnly))
        return QStringLiteral("无法读取随程序提供的笔记文件“%1”：%2。").arg(supplied, source.errorString());
    const QByteArray content = source.readAll();
    if (source.error() != QFileDevice::NoError)
        return QStringLiteral("无法读取随程序提供的笔记文件“%1”：%2。").arg(supplied, source.errorString());

    // Beside the target, since link() cannot join names across file systems; QTemporaryFile
    // removes the temporary name when it goes out of scope, leaving only the target.
    QTemporaryFile copy(target + QStringLiteral(".XXXXXX"));
    if (!copy.open())
        return QStringLiteral("无法在“%1”中写入笔记文件：%2。").arg(placed.path(), copy.errorString());
    // Synced before linking, so the name never points at bytes still held in the cache.
    if (copy.write(content) != content.size() || !copy.flush() || ::fsync(copy.handle()) != 0)
        return QStringLiteral("无法写入“%1”：%2。").arg(copy.fileName(), copy.errorString());

    // link() fails with EEXIST instead of replacing: a file placed meanwhile
    // by another start stays as it is.
    if (::link(QFile::encodeName(copy.fileName()).constData(),
               QFile::encodeName(target).constData()) != 0
        && errno != EEXIST)
        return QStringLiteral("无法放入笔记文件“%1”：%2。").arg(target, systemError());
    syncDirectory(placed.path());
    return {};
}
