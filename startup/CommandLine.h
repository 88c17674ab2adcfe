#pragma once

#include <QCommandLineParser>
#include <QString>

#include <optional>

class QCoreApplication;

// The command line of every Quorvane executable: Qt's parser with --help and
// --version. What Qt words (headings, its own options, its error messages)
// follows the user's language through Qt's translations; the program's own
// texts are Chinese, like the rest of the program.
class CommandLine {
public:
    // Every command ends with this status on wrong arguments (sysexits'
    // EX_USAGE), so that scripts can tell them from a failed run.
    static constexpr int usageStatus = 64;

    // `name` is the executable's name as --version prints it.
    CommandLine(QCoreApplication &app, const QString &name, const QString &description);

    QCommandLineParser &parser() { return m_parser; }

    // Parses the application's arguments. Answers --help and --version on
    // standard output and wrong options on standard error; then returns the
    // status to exit with. Returns nothing when the program should go on.
    std::optional<int> answer();

    // Reports wrong arguments found after parsing (a missing or extra file
    // name) and returns usageStatus.
    int wrongArguments(const QString &message);

private:
    QCommandLineParser m_parser;
    QCommandLineOption m_help;
    QCommandLineOption m_version;
};

// The whole command line of an executable that takes no arguments of its own
// (the program and its launcher): returns the exit status when there were
// arguments to answer, nothing when it was started without any.
std::optional<int> answerBareCommandLine(int argc, char **argv, const QString &name,
                                         const QString &description);
