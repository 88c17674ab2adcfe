#pragma once

#include <QCommandLineParser>
#include <QString>

#include <cstdio>
#include <optional>

class QCoreApplication;

// What the command-line tools share: their name and version, Qt's own texts
// (the parser's "Usage:", "Options:", its error messages) in the user's
// language, --help and --version, and one way to end with a message.
class ToolCommandLine {
public:
    // The exit status for wrong arguments.
    static constexpr int usageStatus = 64;

    ToolCommandLine(QCoreApplication &app, const QString &description);

    QCommandLineParser &parser() { return m_parser; }

    // Parses the arguments. An exit status when the run ends here: 0 after
    // --help or --version, usageStatus after wrong arguments (with the
    // parser's message and a hint on stderr).
    std::optional<int> parse();
    // For wrong arguments the parser cannot see: the message, the hint,
    // usageStatus.
    int usageError(const QString &message) const;

private:
    QCoreApplication &m_app;
    QCommandLineParser m_parser;
};

// One line of text on a stream, in UTF-8.
void printLine(std::FILE *out, const QString &text);
