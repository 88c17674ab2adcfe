// Every command as it is run: the built executables, started without a
// display, so that one that tried to open a window would fail.
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// What one run of a command gave; run() returns it default-built when the process times out or
// does not exit normally.
struct CommandRun {
    int status = -1; // -1: it crashed or did not finish
    QString out;
    QString err;
};

// `language`: the user's locale, or empty for the C locale.
CommandRun run(const QString &program, const QStringList &arguments, const QString &language = {},
        const QString &home = QDir::tempPath())
{
    // The display variables are removed so that a command that tried to open a window would fail;
    // the language variables are removed so that only what run() sets below decides the language.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANGUAGE", "LC_ALL",
                             "LC_MESSAGES", "XDG_DATA_HOME"})
        environment.remove(QString::fromLatin1(name));
    // HOME and the working directory are both `home`, so anything a command writes lands where a
    // test can look.
    environment.insert(QStringLiteral("HOME"), home);
    // With no language LC_ALL is set to C.UTF-8; otherwise only LANG is set, and with LC_ALL and
    // LANGUAGE removed it decides.
    if (language.isEmpty())
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    else
        environment.insert(QStringLiteral("LANG"), language);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(home);
    process.start(program, arguments);
    // Waits up to 60 seconds; a timeout or a crash gives status -1 and empty output.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// The terminal columns at which the descriptions of the options and
// arguments begin, wide characters taking two: one when they line up.
QSet<int> descriptionColumns(const QString &help)
{
    QSet<int> columns;
    const QStringList lines = help.split(u'\n');
    // The options begin with the help option; the description comes before.
    const qsizetype first = lines.indexOf(QRegularExpression(QStringLiteral("  -h, --help .*")));
    if (first < 0)
        return {};
    for (qsizetype i = first; i < lines.size(); ++i) {
        // The capture is two spaces, the option text and the run of spaces before the first
        // character of the description. Wrapped description lines start with more spaces and do
        // not match.
        const QRegularExpressionMatch entry = QRegularExpression(QStringLiteral("^(  \\S.*?  +)\\S")).match(lines[i]);
        if (!entry.hasMatch())
            continue;
        int width = 0;
        for (const char32_t c : entry.captured(1).toUcs4())
            width += (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xFF00 && c <= 0xFF60) ? 2 : 1;
        columns.insert(width);
    }
    return columns;
}

struct Command {
    const char *label;
    const char *name;       // as --version prints it
    const char *path;
    const char *described;  // a line of its own description
    // The exit status expected when a command is given an unknown option.
    int usageStatus;
};

void PrintTo(const Command &command, std::ostream *out)
{
    *out << command.label;
}

const Command commands[] = {
    {"Launcher", "quorvane", LAUNCHER, "Quorvane：按分类记笔记，用关键字查找。", 64},
    {"Program", "quorvane", PROGRAM, "Quorvane 的主程序：打开当前文件夹中的笔记文件“秘书.mdb”。", 64},
    {"Import", "quorvane-import", IMPORT_TOOL, "导入一个新的笔记文件。新文件默认是从菜单启动时打开的笔记文件", 64},
    {"Settings", "quorvane-settings", SETTINGS_TOOL, "给程序下载的设置文件。给出值时写入，不给值时显示存着的值。", 64},
    {"Backup", "quorvane-backup", BACKUP_TOOL, "笔记文件的备份：列出、建立和恢复“backup”文件夹中经过检查的副本。", 64},
    {"Export", "quorvane-export", EXPORT_TOOL, "把笔记文件中的每条笔记导出为一个文件，每个类别一个文件夹；类别不存在的笔记放在“未归类”中。", 64},
};

class EveryCommand : public ::testing::TestWithParam<Command> {
protected:
    QString path() const { return QString::fromUtf8(GetParam().path); }
    QString name() const { return QString::fromUtf8(GetParam().name); }
};

TEST_P(EveryCommand, AnswersHelpWithItsChineseDescription)
{
    for (const QString &option : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        const CommandRun help = run(path(), {option});
        EXPECT_EQ(help.status, 0) << help.err.toStdString();
        // Help goes to standard output, starts with "Usage: " and the path as the command was
        // started, and leaves standard error empty.
        EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: ") + path())) << help.out.toStdString();
        EXPECT_TRUE(help.out.contains(QString::fromUtf8(GetParam().described))) << help.out.toStdString();
        EXPECT_TRUE(help.out.contains(QStringLiteral("-v, --version"))) << help.out.toStdString();
        EXPECT_EQ(help.err, QString());
    }
}

TEST_P(EveryCommand, AnswersVersion)
{
    for (const QString &option : {QStringLiteral("--version"), QStringLiteral("-v")}) {
        const CommandRun version = run(path(), {option});
        EXPECT_EQ(version.status, 0) << version.err.toStdString();
        // The whole output must be the command's name, one space, the version macro and a newline.
        EXPECT_EQ(version.out, name() + QStringLiteral(" " QUORVANE_VERSION "\n"));
        EXPECT_EQ(version.err, QString());
    }
}

TEST_P(EveryCommand, RefusesAnUnknownOptionWithAClearMessage)
{
    // The unknown option "--colour" prints nothing on standard output; standard error holds Qt's
    // message and a Chinese hint naming the command's --help.
    const CommandRun wrong = run(path(), {QStringLiteral("--colour")});
    EXPECT_EQ(wrong.status, GetParam().usageStatus);
    EXPECT_EQ(wrong.out, QString());
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("Unknown option 'colour'."))) << wrong.err.toStdString();
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("用“%1 --help”查看用法。").arg(name()))) << wrong.err.toStdString();
}

// Qt's words follow the user's language where Qt has translations; the
// program's own stay Chinese.
TEST_P(EveryCommand, SpeaksTheUsersLanguageWhereQtDoes)
{
    // Under zh_CN Qt's headings and option descriptions come out in Chinese, no English "Displays"
    // text remains, and every description starts in one column although wide characters take two.
    const CommandRun chinese = run(path(), {QStringLiteral("--help")}, QStringLiteral("zh_CN.UTF-8"));
    EXPECT_EQ(chinese.status, 0);
    EXPECT_TRUE(chinese.out.startsWith(QStringLiteral("用法：") + path())) << chinese.out.toStdString();
    EXPECT_TRUE(chinese.out.contains(QStringLiteral("选项："))) << chinese.out.toStdString();
    EXPECT_TRUE(chinese.out.contains(QString::fromUtf8(GetParam().described)));

    EXPECT_TRUE(chinese.out.contains(QRegularExpression(QStringLiteral("\\n  -h, --help +显示命令行选项的帮助。\\n"))))
        << chinese.out.toStdString();
    EXPECT_TRUE(chinese.out.contains(QRegularExpression(QStringLiteral("\\n  --help-all +显示帮助，包括 Qt 专用的选项。\\n"))))
        << chinese.out.toStdString();
    EXPECT_TRUE(chinese.out.contains(QRegularExpression(QStringLiteral("\\n  -v, --version +显示版本信息。\\n"))))
        << chinese.out.toStdString();
    EXPECT_FALSE(chinese.out.contains(QStringLiteral("Displays"))) << chinese.out.toStdString();
    EXPECT_EQ(descriptionColumns(chinese.out).size(), 1) << chinese.out.toStdString();

    // Under de_DE Qt's unknown-option message is German, while the program's hint stays Chinese.
    const CommandRun german = run(path(), {QStringLiteral("--colour")}, QStringLiteral("de_DE.UTF-8"));
    EXPECT_EQ(german.status, GetParam().usageStatus);
    EXPECT_TRUE(german.err.contains(QStringLiteral("Unbekannte Option 'colour'."))) << german.err.toStdString();
    EXPECT_TRUE(german.err.contains(QStringLiteral("用“%1 --help”查看用法。").arg(name()))) << german.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Commands, EveryCommand, ::testing::ValuesIn(commands),
                         [](const auto &info) { return std::string(info.param.label); });

// The program and its launcher take no arguments; answering never prepares
// the notes directory.
TEST(BareCommands, RefuseArgumentsAndPrepareNothing)
{
    // For the launcher and the program: one argument is refused with the usage status, --help
    // succeeds, and the fresh home directory stays empty after both runs. SCOPED_TRACE tags each
    // failure with the command.
    for (const char *command : {LAUNCHER, PROGRAM}) {
        SCOPED_TRACE(command);
        QTemporaryDir home;
        const CommandRun extra = run(QString::fromUtf8(command), {QStringLiteral("notes.mdb")}, {}, home.path());
        EXPECT_EQ(extra.status, 64);
        EXPECT_TRUE(extra.err.startsWith(QStringLiteral("quorvane 不接受参数：notes.mdb。\n"))) << extra.err.toStdString();
        const CommandRun help = run(QString::fromUtf8(command), {QStringLiteral("--help")}, {}, home.path());
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
}

// Nothing to start in: the launcher says so instead of starting the program
// in some other directory.
TEST(Launcher, SaysWhenTheNotesDirectoryCannotBeMade)
{
    QTemporaryDir home;
    // A plain file where XDG_DATA_HOME points makes the notes folder under it impossible to
    // create.
    QFile blocking(home.filePath(QStringLiteral("data")));
    ASSERT_TRUE(blocking.open(QIODevice::WriteOnly));
    blocking.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    QProcess launcher;
    launcher.setProcessEnvironment(environment);
    launcher.start(QStringLiteral(LAUNCHER), {});
    ASSERT_TRUE(launcher.waitForFinished(60000));
    // The launcher must exit with status 1 and name the folder it could not use.
    EXPECT_EQ(launcher.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(launcher.readAllStandardError()),
              QStringLiteral("无法使用笔记文件夹“%1/quorvane”。\n").arg(home.filePath(QStringLiteral("data"))));
}

TEST(ImportCommand, TakesVersionForAnOptionAndNotForAFileName)
{
    QTemporaryDir dir;
    const CommandRun version = run(QStringLiteral(IMPORT_TOOL), {QStringLiteral("--version")}, {}, dir.path());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, QStringLiteral("quorvane-import " QUORVANE_VERSION "\n"));
    // --version is read as an option and answered; no file is made in the directory as it would be
    // for a file name.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

TEST(ImportCommand, NamesWhatIsWrongWithTheFileArguments)
{
    QTemporaryDir dir;
    // No file argument names the missing old file; three arguments name the third as extra. Each
    // case exits with the usage status and points to --help.
    const struct {
        QStringList arguments;
        QString message;
    } cases[] = {
        {{}, QStringLiteral("缺少旧文件。\n")},
        {{"a.mdb", "b.mdb", "c.mdb"}, QStringLiteral("多余的参数：c.mdb。\n")},
    };
    for (const auto &wrong : cases) {
        const CommandRun refused = run(QStringLiteral(IMPORT_TOOL), wrong.arguments, {}, dir.path());
        EXPECT_EQ(refused.status, 64);
        EXPECT_TRUE(refused.err.startsWith(wrong.message)) << refused.err.toStdString();
        EXPECT_TRUE(refused.err.contains(QStringLiteral("用“quorvane-import --help”查看用法。")));
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// A value is anything, an option-like text included: only what comes before
// the file name is an option.
TEST(SettingsCommand, KeepsAValueThatLooksLikeAnOption)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("SetConfig.ini"));
    // The file name, two key arguments and the value "--help"; reading the key back prints that
    // value, showing it was stored and not taken as an option.
    ASSERT_EQ(run(QStringLiteral(SETTINGS_TOOL), {file, "kovadulink", "fname1", "--help"}).status, 0);
    const CommandRun read = run(QStringLiteral(SETTINGS_TOOL), {file, "kovadulink", "fname1"});
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.out, QStringLiteral("--help\n"));

    // An option placed before the file name is parsed as an option, and this one ends in a usage
    // error.
    const CommandRun startValueAndMore = run(QStringLiteral(SETTINGS_TOOL), {"--start-value", file});
    EXPECT_EQ(startValueAndMore.status, 64);
    EXPECT_TRUE(startValueAndMore.err.startsWith(QStringLiteral("usage: quorvane-settings")));
}

} // namespace
