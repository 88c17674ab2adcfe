/*
 * Finds the other processes that have a file open. It walks the fd links of every numeric /proc
 * entry and compares the device and inode each one resolves to with the target's. For each match
 * it reads the command name from comm.
 */
#include "notesfile/backup/FileHolders.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

QList<FileHolder> processesHoldingOpen(const QString &path)
{
    struct stat target {};
    if (::stat(QFile::encodeName(path).constData(), &target) != 0)
        return {};
    QList<FileHolder> holders;
    const qint64 self = ::getpid();
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        // Non-numeric entries are not processes, and this process is skipped so that its own
        // handle is not reported.
        if (!numeric || pid == self)
            continue;
        const QDir fds(proc.filePath(entry + QStringLiteral("/fd")));
        for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            struct stat opened {};
            if (::stat(QFile::encodeName(fds.filePath(fd)).constData(), &opened) != 0
                || opened.st_dev != target.st_dev || opened.st_ino != target.st_ino)
                continue;
            QFile comm(proc.filePath(entry + QStringLiteral("/comm")));
            const QString name = comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed()
                                                                : QString();
            holders << FileHolder{pid, name};
            // One matching descriptor is enough, so a process holding the file through several is
            // listed once.
            break;
        }
    }
    return holders;
}
