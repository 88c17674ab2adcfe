/*
 * Creates an empty placeholder file with O_EXCL and an exact mode, either at a given path after
 * clearing it or under a fresh random hidden name. The destructor deletes the file and its
 * -journal sibling unless placed() was called.
 */
#include "notesfile/TemporaryFile.h"

#include "common/Failure.h"
#include "notesfile/FileSync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Maps the Qt permission flags to POSIX mode bits one by one; for example, ReadOwner|WriteOwner
// gives S_IRUSR|S_IWUSR, octal 0600.
mode_t modeOf(QFileDevice::Permissions permissions)
{
    mode_t mode = 0;
    const std::pair<QFileDevice::Permission, mode_t> bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR}, {QFileDevice::WriteOwner, S_IWUSR}, {QFileDevice::ExeOwner, S_IXUSR},
        {QFileDevice::ReadGroup, S_IRGRP}, {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH}, {QFileDevice::WriteOther, S_IWOTH}, {QFileDevice::ExeOther, S_IXOTH}};
    for (const auto &[permission, bit] : bits)
        if (permissions.testFlag(permission))
            mode |= bit;
    return mode;
}

}

TemporaryFile::TemporaryFile(QString path, QFileDevice::Permissions permissions) : m_path(std::move(path))
{
    // Removing first lets O_EXCL succeed; if the name is taken again after that, creation throws
    // instead of retrying.
    remove();
    create(permissions, true);
}

TemporaryFile::TemporaryFile(const QString &target, const QString &tag, QFileDevice::Permissions permissions)
{
    const QFileInfo info(target);
    // Twelve hex digits of a UUID make a clash unlikely; when one happens, create returns false
    // and a new name is drawn.
    do {
        m_path = info.dir().filePath(QStringLiteral(".%1.%2-%3")
                                         .arg(info.fileName(), tag, QUuid::createUuid().toString(QUuid::Id128).left(12)));
    } while (!create(permissions, false));
}

TemporaryFile::~TemporaryFile()
{
    if (!m_placed)
        remove();
}

bool TemporaryFile::create(QFileDevice::Permissions permissions, bool throwWhenTaken)
{
    // The mode is given at creation, so that the file is never readable by
    // others, not even for a moment; the umask may narrow it further.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          modeOf(permissions));
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    const int error = errno;
    // Only a clash on a random name is retried; a clash at a fixed path, or any other errno,
    // throws a Failure that names the folder.
    if (error == EEXIST && !throwWhenTaken)
        return false;
    throw Failure(QStringLiteral("无法在“%1”中建立新文件：%2")
                      .arg(QDir::toNativeSeparators(QFileInfo(m_path).absolutePath()), FileSync::systemError(error)));
}

void TemporaryFile::remove() const
{
    QFile::remove(m_path);
    QFile::remove(m_path + QStringLiteral("-journal"));
}
