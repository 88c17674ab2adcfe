// quorvane-export DIR: every note of the notes file as a file of its own,
// in a folder per category, readable by any other program.
#include "notesfile/backup/BackupFailure.h"
#include "notesfile/export/NoteExport.h"
#include "startup/CommandLine.h"
#include "tools/NotesFileChoice.h"
#include "tools/import/TerminalProgress.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace {

// Refused: the folder is not empty.
constexpr int refusedStatus = 2;

void printLine(std::FILE *out, const QString &text)
{
    // Flushed line by line so that messages stay in order with the progress bar on the terminal.
    std::fputs(text.toUtf8().constData(), out);
    std::fputc('\n', out);
    std::fflush(out);
}

// The import's progress bar, one bar for the notes.
class ExportBar final : public ExportProgress {
public:
    // Maps the export's progress calls onto TerminalProgress, treating all notes as one table
    // named 笔记.
    explicit ExportBar(std::FILE *out) : m_bar(out) {}
    void started(qint64 notes) override { m_bar.tableStarted(QStringLiteral("笔记"), notes); }
    void exported(qint64 notes) override { m_bar.rowsCopied(notes); }
    void finished() override { m_bar.tableFinished(); }
    // Not part of ExportProgress: main's catch blocks call it to end the bar before printing the
    // error.
    void interrupted() { m_bar.interrupted(); }

private:
    TerminalProgress m_bar;
};

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    CommandLine commandLine(app, QStringLiteral("quorvane-export"), QStringLiteral(
        "把笔记文件中的每条笔记导出为一个文件，每个类别一个文件夹；类别不存在的笔记放在“未归类”中。\n"
        "md 格式：开头是含标题、类别和日期（ISO 8601，本地时间）的 front matter，\n"
        "标题和类别是 JSON 字符串，能原样读回；随后是原样的笔记内容。txt 格式供阅读。\n"
        "笔记文件只读不改；目标文件夹不是空的时不导出，除非加 --force。\n"
        "退出码：0 成功，1 出错，2 目标文件夹不是空的，64 用法错误。"));
    QCommandLineParser &parser = commandLine.parser();
    parser.addOption({QStringLiteral("file"), QStringLiteral("笔记文件，默认是从菜单启动时打开的 ${XDG_DATA_HOME:-~/.local/share}/quorvane/秘书.mdb。"), QStringLiteral("路径")});
    parser.addOption({QStringLiteral("format"), QStringLiteral("文件格式：md（默认）或 txt。"), QStringLiteral("格式"),
                      QStringLiteral("md")});
    parser.addOption({QStringLiteral("force"), QStringLiteral("目标文件夹不是空的也导出，替换同名文件。")});
    parser.addPositionalArgument(QStringLiteral("文件夹"), QStringLiteral("导出到的文件夹，不存在时建立。"));
    if (const std::optional<int> status = commandLine.answer())
        return *status;

    const QStringList args = parser.positionalArguments();
    // Exactly one folder is accepted: none and two or more each get their own message.
    if (args.size() != 1)
        return commandLine.wrongArguments(args.isEmpty() ? QStringLiteral("缺少导出到的文件夹。")
                                                     : QStringLiteral("只能导出到一个文件夹。"));
    const QString format = parser.value(QStringLiteral("format"));
    // The comparison is exact, so "MD" is refused; without --format the value is "md".
    if (format != QLatin1String("md") && format != QLatin1String("txt"))
        return commandLine.wrongArguments(QStringLiteral("未知的格式“%1”：只能是 md 或 txt。").arg(format));
    // Built before the try block so that both catch blocks can call interrupted().
    ExportBar progress(stdout);
    try {
        const QString notesFile = chosenNotesFile(parser.value(QStringLiteral("file")), QStringLiteral("quorvane-export"));
        printLine(stdout, QStringLiteral("笔记文件：“%1”").arg(QDir::toNativeSeparators(notesFile)));
        NoteExport exporter(notesFile, args[0], format == QLatin1String("md") ? ExportFormat::Markdown : ExportFormat::PlainText);
        // Without --force, a folder that is not empty is refused, and main's catch maps that to
        // status 2.
        exporter.setOverwrite(parser.isSet(QStringLiteral("force")));
        const ExportReport report = exporter.run(progress);
        // The target is shown as an absolute path, resolved against the working directory as
        // given.
        printLine(stdout, QStringLiteral("已把 %1 条笔记导出到“%2”：%3 个类别文件夹。")
                              .arg(report.notes).arg(QDir::toNativeSeparators(QDir::current().absoluteFilePath(args[0])))
                              .arg(report.categories));
        if (report.uncategorized > 0)
            printLine(stdout, QStringLiteral("%1 条笔记的类别不存在，放在“%2”中。")
                                  .arg(report.uncategorized).arg(QDir::toNativeSeparators(report.uncategorizedFolder)));
        if (report.renamed > 0)
            printLine(stdout, QStringLiteral("%1 个文件与其他笔记的文件同名，已在名字后加上编号区分。").arg(report.renamed));
        printLine(stdout, QStringLiteral("读取用时 %1 秒，写入用时 %2 秒。")
                              .arg(report.snapshotMs / 1000.0, 0, 'f', 2).arg(report.writeMs / 1000.0, 0, 'f', 2));
        return 0;
    } catch (const BackupFailure &failure) {
        progress.interrupted();
        printLine(stderr, failure.message());
        // Only a Refused failure gives refusedStatus; every other BackupFailure kind gives 1.
        return failure.kind() == BackupFailure::Kind::Refused ? refusedStatus : 1;
    } catch (const std::exception &failure) {
        progress.interrupted();
        // Errors other than BackupFailure also end the bar first and give exit status 1.
        printLine(stderr, failureMessage(failure));
        return 1;
    }
}
