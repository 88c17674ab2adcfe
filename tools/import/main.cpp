// quorvane-import OLD [NEW]: brings the notes of the Windows edition's
// "秘书.mdb" (a Jet database) over into a note database of this program,
// or the notes of either kind of file into a new shared PostgreSQL store.
#include "common/Failure.h"
#include "startup/CommandLine.h"
#include "store/NoteDatabaseSchema.h"
#include "store/StoreLocation.h"
#include "tools/import/NoteImport.h"
#include "tools/import/PostgresqlImport.h"
#include "tools/import/TerminalProgress.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>

namespace {

// Passed to CommandLine as the status for wrong arguments; it is the same value as
// ToolCommandLine::usageStatus.
constexpr int usageStatus = 64;

// The help text given to CommandLine. The exit statuses 2 and 3 that it names are not returned by
// main itself; they can only arrive through failure.status() in the catch below.
const QString description = QStringLiteral(
    "把 Windows 版的笔记文件（Access 数据库“秘书.mdb”）中的类别和笔记\n"
    "导入一个新的笔记文件。新文件默认是当前文件夹中的“秘书.mdb”。\n"
    "旧文件只读不改。新文件已经存在时不导入（退出码 2）；新旧是同一个\n"
    "文件时，旧文件改名为“秘书.mdb.bak”之类的备份名后再放入新文件。\n"
    "新文件写成 postgresql://用户@主机:端口/数据库 时，在这个空的 PostgreSQL\n"
    "数据库中建立笔记表，把旧文件（Windows 版的或本程序的笔记文件）中的\n"
    "类别和笔记一次事务全部导入；数据库中已有笔记表时不导入（退出码 3）。\n"
    "地址中不能写密码，请用 ~/.pgpass 或 PostgreSQL 的服务文件。\n"
    "--search-index 地址：给较早导入的 PostgreSQL 数据库补建搜索索引（由表的\n"
    "所有者运行；建索引时各电脑照常保存）。");

// Writes the text in UTF-8 followed by a newline. Unlike printLine in ToolCommandLine, it does not
// flush the stream.
void print(std::FILE *out, const QString &text)
{
    std::fputs(text.toUtf8().constData(), out);
    std::fputc('\n', out);
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    CommandLine commandLine(app, QStringLiteral("quorvane-import"), description, usageStatus);
    // Every argument and the option are declared before answer() is asked, so they are known when
    // the command line is read.
    commandLine.parser().addPositionalArgument(QStringLiteral("旧文件"),
                                               QStringLiteral("Windows 版的笔记文件"));
    commandLine.parser().addPositionalArgument(QStringLiteral("新文件"),
                                               QStringLiteral("要新建的笔记文件，默认是“秘书.mdb”"),
                                               QStringLiteral("[新文件]"));
    const QCommandLineOption searchIndex(QStringLiteral("search-index"),
                                         QStringLiteral("给这个 PostgreSQL 数据库补建搜索索引，不导入。"),
                                         QStringLiteral("地址"));
    commandLine.parser().addOption(searchIndex);
    // A status here ends the run before any work is done.
    if (const std::optional<int> status = commandLine.answer())
        return *status;
    const QStringList args = commandLine.parser().positionalArguments();
    if (commandLine.parser().isSet(searchIndex)) {
        const QString uri = commandLine.parser().value(searchIndex);
        if (!args.isEmpty() || !StoreLocation::isPostgresql(uri))
            return commandLine.wrongArguments(QStringLiteral("--search-index 只要一个 postgresql:// 地址。"));
        try {
            addPostgresqlSearchIndex(uri);
        } catch (const Failure &failure) {
            // A Failure from building the index goes to stderr with status 1, and the success line
            // is not printed.
            print(stderr, failure.message());
            return 1;
        }
        print(stdout, QStringLiteral("搜索索引已建好。"));
        return 0;
    }
    if (args.isEmpty())
        return commandLine.wrongArguments(QStringLiteral("缺少旧文件。"));
    // Three or more arguments are refused by naming the extras: `a b c d` reports "c d".
    if (args.size() > 2)
        return commandLine.wrongArguments(QStringLiteral("多余的参数：%1").arg(args.mid(2).join(u' ')));
    const QString oldPath = args[0];
    // Without NEW, the target is "秘书.mdb" in the current directory.
    const QString newPath = args.size() == 2 ? args[1] : QStringLiteral("秘书.mdb");

    // The same test chooses the import function at the call below and keeps the address out of the
    // first printed line.
    const bool toServer = StoreLocation::isPostgresql(newPath);
    // The address as the user wrote it may hold a password; it is refused,
    // and never printed.
    print(stdout, QStringLiteral("从“%1”导入笔记到“%2”").arg(oldPath, toServer ? QStringLiteral("PostgreSQL 数据库") : newPath));
    TerminalProgress progress(stdout);
    QElapsedTimer timer;
    // The timer starts before the import opens anything, so the time printed covers the whole
    // import.
    timer.start();
    try {
        const ImportReport report = toServer ? importIntoPostgresql(oldPath, newPath, progress)
                                             : importLegacyNotes(oldPath, newPath, progress);
        // For example, 2 345 000 000 ns gives 2.345, which is printed with three decimals as
        // "2.345".
        const double seconds = timer.nsecsElapsed() / 1e9;
        print(stdout, QStringLiteral("读出：类别 %1 行，笔记 %2 行")
                          .arg(report.categories.read).arg(report.notes.read));
        print(stdout, QStringLiteral("写入：类别 %1 行，笔记 %2 行")
                          .arg(report.categories.written).arg(report.notes.written));
        // An empty backup name means no file was renamed, and the line is left out.
        if (!report.backup.isEmpty())
            print(stdout, QStringLiteral("原文件已改名为“%1”，留作备份。").arg(report.backup));
        print(stdout, QStringLiteral("完成，用时 %1 秒。").arg(seconds, 0, 'f', 3));
        return 0;
    } catch (const ImportFailure &failure) {
        // The bar is closed first, so the error message does not continue the progress line. The
        // status carried by the failure becomes the exit status.
        progress.interrupted();
        print(stderr, failure.message());
        return failure.status();
    }
}
