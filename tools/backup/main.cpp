// quorvane-backup: lists, makes and puts back the checked copies of the
// notes file that the program keeps in the folder "backup" beside it.
#include "notesfile/backup/BackupFailure.h"
#include "notesfile/backup/BackupFolder.h"
#include "notesfile/backup/NoteBackup.h"
#include "notesfile/backup/NoteFileCheck.h"
#include "notesfile/backup/NoteRestore.h"
#include "startup/CommandLine.h"
#include "tools/NotesFileChoice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

// Refused or prevented by another program: nothing was done, try again later.
constexpr int refusedStatus = 2;

// Flushes each line so that output and errors keep their order when both go to one terminal.
void printLine(std::FILE *out, const QString &text)
{
    std::fputs(text.toUtf8().constData(), out);
    std::fputc('\n', out);
    std::fflush(out);
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Below 1 MiB the size is shown in KB with one decimal. For example, 512 bytes gives "0.5 KB",
// 1536 gives "1.5 KB" and 3145728 gives "3.0 MB".
QString size(qint64 bytes)
{
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(double(bytes) / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
}

QString seconds(double milliseconds)
{
    // Milliseconds shown as seconds with two decimals: 1234 gives "1.23".
    return QString::number(milliseconds / 1000.0, 'f', 2);
}

int list(const QString &notesFile)
{
    const BackupFolder folder(notesFile);
    const QList<BackupCopy> copies = folder.copies();
    // The copies of a lost notes file are still listed: they are what a
    // restore needs.
    const bool missing = !QFileInfo::exists(notesFile);
    if (missing)
        printLine(stderr, QStringLiteral("找不到笔记文件“%1”。").arg(native(notesFile)));
    // With no notes file and no copies there is nothing to list, so this exits with 1.
    if (missing && copies.isEmpty())
        return 1;
    printLine(stdout, QStringLiteral("“%1”的备份，在“%2”中：").arg(native(folder.notesFile()), native(folder.path())));
    if (copies.isEmpty()) {
        printLine(stdout, QStringLiteral("还没有备份。"));
        return 0;
    }
    int good = 0;
    int unverified = 0;
    for (const BackupCopy &copy : copies) {
        // Each copy is checked again: a disk can damage a file after it was written.
        const NoteFileCheck check = NoteFileCheck::ofCopy(copy.path);
        // Row counts come only from a copy that passed the check; a damaged copy shows dashes.
        const QString counts = check.good ? QStringLiteral("类别 %1  笔记 %2").arg(check.counts.categories).arg(check.counts.notes)
                                          : QStringLiteral("类别 -  笔记 -");
        QString verdict = QStringLiteral("已检查：完好");
        if (!check.good)
            verdict = QStringLiteral("已检查：损坏，不能用来恢复（%1）").arg(check.problem);
        else if (!check.verified)
            verdict = QStringLiteral("已检查：未校验（较早的备份没有校验值，只查过文件结构）");
        // A copy counts as good only if it is both intact and verified. An intact copy without a
        // checksum counts as unverified, and a damaged one counts in neither total. For example,
        // three copies with one of each give "共 3 份，完好 1 份，未校验 1 份。".
        good += check.good && check.verified ? 1 : 0;
        unverified += check.good && !check.verified ? 1 : 0;
        printLine(stdout, QStringLiteral("%1  %2  %3  %4  %5")
                              .arg(QFileInfo(copy.path).fileName(), copy.taken.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                   size(copy.size), counts, verdict));
    }
    if (unverified == 0)
        printLine(stdout, QStringLiteral("共 %1 份，完好 %2 份。").arg(copies.size()).arg(good));
    else
        printLine(stdout, QStringLiteral("共 %1 份，完好 %2 份，未校验 %3 份。").arg(copies.size()).arg(good).arg(unverified));
    // A missing notes file still gives 1 after its copies are listed.
    return missing ? 1 : 0;
}

int create(const QString &notesFile)
{
    printLine(stdout, QStringLiteral("笔记文件：“%1”").arg(native(notesFile)));
    NoteBackup backup(notesFile);
    backup.setLockTimeout(30000);
    // Any failure throws, and main's catch turns it into the exit status; the lines below run only
    // after a finished backup.
    const BackupReport report = backup.create(QDateTime::currentDateTime());
    printLine(stdout, QStringLiteral("已备份到“%1”：类别 %2 行，笔记 %3 行，%4，已通过检查。")
                          .arg(native(report.path)).arg(report.counts.categories).arg(report.counts.notes).arg(size(report.bytes)));
    printLine(stdout, QStringLiteral("复制用时 %1 秒，检查用时 %2 秒；其他程序的保存为它最多等了 %3 秒。")
                          .arg(seconds(report.copyMs), seconds(report.checkMs), seconds(report.longestLockMs)));
    if (!report.removed.isEmpty()) {
        printLine(stdout, QStringLiteral("按保留规则删除了 %1 份较旧的备份：").arg(report.removed.size()));
        for (const QString &removed : report.removed)
            printLine(stdout, QStringLiteral("  ") + QFileInfo(removed).fileName());
    }
    return 0;
}

// COPY as given, or the name of a copy in the backup folder.
QString copyPath(const QString &notesFile, const QString &copy)
{
    // A path that exists wins over a name in the backup folder. So a file in the working directory
    // that has the same name as a copy is the one used.
    if (QFileInfo::exists(copy))
        return QDir::current().absoluteFilePath(copy);
    const QString inFolder = QDir(BackupFolder(notesFile).path()).filePath(copy);
    if (QFileInfo::exists(inFolder))
        return inFolder;
    // Kind::Other leads to exit status 1, not the refused status.
    throw BackupFailure(BackupFailure::Kind::Other, QStringLiteral("找不到备份“%1”，没有恢复。").arg(copy));
}

int restore(const QString &notesFile, const QString &copy)
{
    // copyPath runs before NoteRestore is built, so an unknown copy throws before the notes file
    // is touched.
    NoteRestore restore(notesFile, copyPath(notesFile, copy));
    const RestoreReport report = restore.run(QDateTime::currentDateTime());
    const QString notes = native(QDir::current().absoluteFilePath(notesFile));
    printLine(stdout, QStringLiteral("已用“%1”恢复“%2”：现在有类别 %3 行，笔记 %4 行。")
                          .arg(copy, notes).arg(report.restored.categories).arg(report.restored.notes));
    if (!report.copyVerified)
        printLine(stdout, QStringLiteral("这份备份没有校验值（较早的备份），只查过文件结构。"));
    // An empty keptPath means there was no notes file before the restore.
    if (report.keptPath.isEmpty())
        printLine(stdout, QStringLiteral("恢复前没有笔记文件。"));
    else if (report.keptChecked)
        printLine(stdout, QStringLiteral("恢复前的笔记文件已保留为“%1”（已通过检查）。").arg(native(report.keptPath)));
    else
        printLine(stdout, QStringLiteral("恢复前的笔记文件未通过检查，已按原样保留为“%1”。").arg(native(report.keptPath)));
    // One line is printed for each process that still holds the notes file open.
    for (const FileHolder &holder : report.holders)
        printLine(stdout, QStringLiteral("进程 %1（%2）正打开着笔记文件：恢复写在同一个文件里，它下次刷新时就会看到恢复的笔记；"
                                         "它尚未保存的编辑内容不受影响，保存时会写入恢复后的文件。")
                              .arg(holder.pid).arg(holder.name));
    return 0;
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    CommandLine commandLine(app, QStringLiteral("quorvane-backup"), QStringLiteral(
        "笔记文件的备份：列出、建立和恢复“backup”文件夹中经过检查的副本。\n"
        "\n"
        "  list           列出备份：日期、大小、类别和笔记的行数，以及重新检查的结果\n"
        "  create         现在就建立一份经过检查的备份\n"
        "  restore 副本   用一份备份恢复笔记文件：先检查副本，把现在的笔记文件保留为一份备份；另一个程序正在写入时不恢复\n"
        "\n"
        "备份保留最新的 7 份，以及最近 7 天、4 周、6 个月中每天、每周、每月最新的一份。\n"
        "退出码：0 成功，1 出错，2 因其他程序正在使用笔记文件或为了不丢失数据而没有执行，64 用法错误。"));
    QCommandLineParser &parser = commandLine.parser();
    parser.addOption({QStringLiteral("file"), QStringLiteral("笔记文件，默认是从菜单启动时打开的 ${XDG_DATA_HOME:-~/.local/share}/quorvane/秘书.mdb。"), QStringLiteral("路径")});
    parser.addPositionalArgument(QStringLiteral("命令"), QStringLiteral("list、create 或 restore。"));
    parser.addPositionalArgument(QStringLiteral("副本"), QStringLiteral("restore 所用的备份：路径，或备份文件夹中的文件名。"),
                                 QStringLiteral("[副本]"));
    // When answer() returns a status, main exits with it and runs no command.
    if (const std::optional<int> status = commandLine.answer())
        return *status;

    const QStringList args = parser.positionalArguments();
    const QString command = args.value(0);
    // The count includes the command itself: "restore NAME" needs 2 arguments, while list and
    // create need 1.
    const qsizetype expected = command == QLatin1String("restore") ? 2 : 1;
    // Checked in this order, so an unknown command is reported before a wrong argument count.
    if (args.isEmpty())
        return commandLine.wrongArguments(QStringLiteral("缺少命令：list、create 或 restore。"));
    if (command != QLatin1String("list") && command != QLatin1String("create") && command != QLatin1String("restore"))
        return commandLine.wrongArguments(QStringLiteral("未知的命令“%1”。").arg(command));
    if (args.size() != expected)
        return commandLine.wrongArguments(expected == 2 ? QStringLiteral("restore 需要一份备份。")
                                                    : QStringLiteral("%1 不需要其他参数。").arg(command));
    try {
        // Errors from here on, including the refusal of a server store, reach the catch blocks
        // below.
        const QString notesFile = chosenNotesFile(parser.value(QStringLiteral("file")), QStringLiteral("quorvane-backup"));
        if (command == QLatin1String("list"))
            return list(notesFile);
        if (command == QLatin1String("create"))
            return create(notesFile);
        return restore(notesFile, args[1]);
    } catch (const BackupFailure &failure) {
        printLine(stderr, failure.message());
        using Kind = BackupFailure::Kind;
        const Kind kind = failure.kind();
        // Busy, Refused and CopyingElsewhere mean nothing was done, so they give refusedStatus;
        // every other kind gives 1.
        return kind == Kind::Busy || kind == Kind::Refused || kind == Kind::CopyingElsewhere ? refusedStatus : 1;
    } catch (const std::exception &failure) {
        // Any other error gives exit status 1.
        printLine(stderr, failureMessage(failure));
        return 1;
    }
}
