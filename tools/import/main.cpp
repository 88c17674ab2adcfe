// quorvane-import OLD [NEW]: brings the notes of the Windows edition's
// "秘书.mdb" (a Jet database) over into a note database of this program,
// or the notes of either kind of file into a new shared PostgreSQL store.
#include "startup/CommandLine.h"
#include "startup/NotesDirectory.h"
#include "store/StoreLocation.h"
#include "tools/import/ImportInterruption.h"
#include "tools/import/NoteImport.h"
#ifdef QUORVANE_WITH_POSTGRESQL
#include "tools/import/PostgresqlImport.h"
#endif
#include "tools/import/TerminalProgress.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>

namespace {

const QString description = QStringLiteral(
    "把 Windows 版的笔记文件（Access 数据库“秘书.mdb”）中的类别和笔记\n"
    "导入一个新的笔记文件。新文件默认是从菜单启动时打开的笔记文件\n"
    "${XDG_DATA_HOME:-~/.local/share}/quorvane/秘书.mdb；环境变量\n"
    "QUORVANE_DATABASE 给出 postgresql:// 地址时，默认是该数据库。\n"
    "旧文件只读不改。新文件已经存在时不导入（退出码 2）；新旧是同一个\n"
    "文件时，旧文件改名为“秘书.mdb.bak”之类的备份名后再放入新文件。\n"
    "新文件写成 postgresql://用户@主机:端口/数据库 时，在这个空的 PostgreSQL\n"
    "数据库中建立笔记表，把旧文件（Windows 版的或本程序的笔记文件）中的\n"
    "类别和笔记一次事务全部导入；数据库中已有笔记表时不导入（退出码 3）。\n"
    "地址中不能写密码，请用 ~/.pgpass 或 PostgreSQL 的服务文件。");

void print(std::FILE *out, const QString &text)
{
    std::fputs(text.toUtf8().constData(), out);
    std::fputc('\n', out);
}

}

int main(int argc, char **argv)
{
    const ImportInterruption interruption;
    QCoreApplication app(argc, argv);
    CommandLine commandLine(app, QStringLiteral("quorvane-import"), description);
    commandLine.parser().addPositionalArgument(QStringLiteral("旧文件"),
                                               QStringLiteral("Windows 版的笔记文件"));
    commandLine.parser().addPositionalArgument(QStringLiteral("新文件"),
                                               QStringLiteral("要新建的笔记文件，默认是从菜单启动时打开的笔记文件"),
                                               QStringLiteral("[新文件]"));
    if (const std::optional<int> status = commandLine.answer())
        return *status;
    const QStringList args = commandLine.parser().positionalArguments();
    if (args.isEmpty())
        return commandLine.wrongArguments(QStringLiteral("缺少旧文件。"));
    if (args.size() > 2)
        return commandLine.wrongArguments(QStringLiteral("多余的参数：%1。").arg(args.mid(2).join(u' ')));
    const QString oldPath = args[0];
    QString newPath = args.value(1);
    if (newPath.isEmpty()) {
        // Where the program will look: the server it is pointed at, or the
        // file the launcher opens, which then keeps the imported notes.
        newPath = qEnvironmentVariable("QUORVANE_DATABASE").trimmed();
        if (!StoreLocation(newPath).isServer()) {
            newPath = userNotesFile();
            QDir().mkpath(userNotesDirectory());
        }
    }

    const bool toServer = StoreLocation(newPath).isServer();
#ifndef QUORVANE_WITH_POSTGRESQL
    if (toServer) {
        print(stderr, StoreLocation::missingServerEngineMessage());
        return 1;
    }
#endif
    // The address as the user wrote it may hold a password; it is refused,
    // and never printed.
    print(stdout, QStringLiteral("从“%1”导入笔记到“%2”。").arg(oldPath, toServer ? QStringLiteral("PostgreSQL 数据库") : newPath));
    TerminalProgress progress(stdout);
    QElapsedTimer timer;
    timer.start();
    try {
#ifdef QUORVANE_WITH_POSTGRESQL
        const ImportReport report = toServer ? importIntoPostgresql(oldPath, newPath, progress)
                                             : importLegacyNotes(oldPath, newPath, progress);
#else
        const ImportReport report = importLegacyNotes(oldPath, newPath, progress);
#endif
        const double seconds = timer.nsecsElapsed() / 1e9;
        print(stdout, QStringLiteral("读出：类别 %1 行，笔记 %2 行。")
                          .arg(report.categories.read).arg(report.notes.read));
        print(stdout, QStringLiteral("写入：类别 %1 行，笔记 %2 行。")
                          .arg(report.categories.written).arg(report.notes.written));
        if (!report.backup.isEmpty())
            print(stdout, QStringLiteral("原文件已改名为“%1”，留作备份。").arg(report.backup));
        print(stdout, QStringLiteral("完成，用时 %1 秒。").arg(seconds, 0, 'f', 3));
        return 0;
    } catch (const ImportFailure &failure) {
        progress.interrupted();
        print(stderr, failure.message());
        return failure.status();
    }
}
