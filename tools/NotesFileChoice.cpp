/*
 * Picks a tool's notes file: --file resolved against the working directory, else the user's
 * default file. Without --file, it throws Failure when QUORVANE_DATABASE names a server.
 */
#include "tools/NotesFileChoice.h"

#include "common/Failure.h"
#include "startup/NotesDirectory.h"
#include "store/StoreLocation.h"

#include <QDir>

QString chosenNotesFile(const QString &given, const QString &tool)
{
    if (!given.isEmpty())
        return QDir::current().absoluteFilePath(given);
    if (StoreLocation(qEnvironmentVariable("QUORVANE_DATABASE").trimmed()).isServer())
        throw Failure(QStringLiteral("笔记在 QUORVANE_DATABASE 所指的 PostgreSQL 数据库中，%1 只处理笔记文件："
                                     "请用 --file 指定笔记文件，服务器上的笔记请用 pg_dump 备份。")
                          .arg(tool));
    return userNotesFile();
}
