/*
 * Thin wrappers over POSIX open, fsync, syncfs, renameat2 and link that take Qt paths, encode them
 * with QFile::encodeName and turn errno into text through systemError.
 */
#include "notesfile/FileSync.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace FileSync {

namespace {

int openForSync(const QString &path, int flags)
{
    // O_CLOEXEC keeps the short-lived descriptor out of any process started while it is open.
    return ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
}

}

bool file(const QString &path)
{
    const int fd = openForSync(path, O_RDONLY);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

void directoryOf(const QString &path)
{
    const int fd = openForSync(QFileInfo(path).absolutePath(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// syncfs flushes the whole file system that holds the descriptor, not just this one file; its
// failure is ignored.
void fileSystemOf(const QString &path)
{
    const int fd = openForSync(path, O_RDONLY);
    if (fd < 0)
        return;
    ::syncfs(fd);
    ::close(fd);
}

bool renameWithoutReplacing(const QString &from, const QString &to, QString *error)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // errno is copied at once, because the fallback calls below overwrite it.
    int code = errno;
    if (code == EINVAL || code == ENOSYS) {
        // A file system without the no-replace flag: a hard link fails just
        // the same when the name is taken.
        if (::link(source.constData(), target.constData()) == 0) {
            ::unlink(source.constData());
            return true;
        }
        code = errno;
    }
    // EEXIST is the expected answer for a taken name, so it leaves `error` untouched and the
    // caller learns of it only from false.
    if (code != EEXIST && error)
        *error = systemError(code);
    return false;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

}
