#include "tools/import/FilePlacement.h"

#include "common/Failure.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

}

bool renameWithoutReplacing(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // A file system without the no-replace flag: a hard link fails just
        // the same when the name is taken.
        if (::link(source.constData(), target.constData()) == 0) {
            ::unlink(source.constData());
            return true;
        }
        error = errno;
    }
    if (error == EEXIST)
        return false;
    throw Failure(QStringLiteral("无法把“%1”改名为“%2”：%3").arg(from, to, systemError(error)));
}

QString moveToBackup(const QString &path)
{
    for (int number = 1; number < 10000; ++number) {
        const QString backup = number == 1 ? path + QStringLiteral(".bak")
                                           : QStringLiteral("%1.bak.%2").arg(path).arg(number);
        if (renameWithoutReplacing(path, backup))
            return backup;
    }
    throw Failure(QStringLiteral("找不到可用的备份文件名来保存“%1”").arg(path));
}

void syncDirectoryOf(const QString &path)
{
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}
