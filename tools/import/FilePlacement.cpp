/*
 * Renames files without ever replacing an existing one, and uses that to move a file aside under
 * the first free backup name.
 */
#include "tools/import/FilePlacement.h"

#include "common/Failure.h"
#include "notesfile/FileSync.h"

bool renameUnlessTaken(const QString &from, const QString &to)
{
    QString error;
    if (FileSync::renameWithoutReplacing(from, to, &error))
        return true;
    // An empty error means only that the target name was taken, so the caller may try another
    // name.
    if (error.isEmpty())
        return false;
    throw Failure(QStringLiteral("无法把“%1”改名为“%2”：%3").arg(from, to, error));
}

QString moveToBackup(const QString &path)
{
    // Tries "x.bak", then "x.bak.2" up to "x.bak.9999". Any failure other than a taken name throws
    // out of the loop.
    for (int number = 1; number < 10000; ++number) {
        const QString backup = number == 1 ? path + QStringLiteral(".bak")
                                           : QStringLiteral("%1.bak.%2").arg(path).arg(number);
        if (renameUnlessTaken(path, backup))
            return backup;
    }
    throw Failure(QStringLiteral("找不到可用的备份文件名来保存“%1”").arg(path));
}
