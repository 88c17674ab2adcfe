/*
 * Answers a command line through QCommandLineParser: answer() parses without exiting and returns a
 * status only for help, version or a parse error, and nullopt when the program should go on. Help
 * text first gets Chinese lines for Qt's own options where Qt left them in English, then is
 * realigned by terminal columns; all output is written as UTF-8. answerBareCommandLine builds a
 * core application only when there are arguments, and treats any positional argument as wrong.
 */
#include "startup/CommandLine.h"

#include "startup/Translations.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

#include <cstdio>

namespace {

void print(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // Written and flushed at once, so the text is out before the caller exits with its status.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// Columns a character takes on a terminal: the wide East Asian ones two.
int columnsOf(char32_t c)
{
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F)
                      || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF)
                      || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60)
                      || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

int columnsOf(const QString &text)
{
    int columns = 0;
    // Counted per code point, so a character beyond U+FFFF adds its columns once, not once for
    // each surrogate half.
    for (const char32_t c : text.toUcs4())
        columns += columnsOf(c);
    return columns;
}

// Qt's own option lines, for a Chinese user when Qt's translations lack them.
QString inUsersLanguage(QString help)
{
    if (QLocale().language() != QLocale::Chinese)
        return help;
    const struct {
        const char *qt;
        const char *chinese;
    } lines[] = {
        {"Displays help on commandline options.", "显示命令行选项的帮助。"},
        {"Displays help including Qt specific options.", "显示帮助，包括 Qt 专用的选项。"},
        {"Displays version information.", "显示版本信息。"},
    };
    for (const auto &line : lines)
        help.replace(QLatin1String(line.qt), QString::fromUtf8(line.chinese));
    return help;
}

// Qt lines the descriptions of options and arguments up by counting
// characters, which puts them out of line when names hold Chinese: they
// are lined up again by the columns the names take on a terminal.
QString alignedColumns(const QString &help)
{
    QStringList lines = help.split(u'\n');
    // Where Qt put the descriptions: after the help option's ASCII names,
    // the first of the options; the program's description comes before.
    const auto helpLine = std::find_if(lines.cbegin(), lines.cend(), [](const QString &line) {
        return line.startsWith(QLatin1String("  -h, --help "));
    });
    if (helpLine == lines.cend())
        return help;
    const qsizetype first = helpLine - lines.cbegin();
    // The description's start: the first non-space at index 12 or later, past "  -h, --help".
    const int qtColumn = int(lines[first].indexOf(QRegularExpression(QStringLiteral("\\S")), 12));
    const auto isEntry = [&](const QString &line) {
        // An entry line is indented by exactly two and has a space just before Qt's description
        // column.
        return line.size() > qtColumn && line.startsWith(QLatin1String("  ")) && line[2] != u' '
               && line[qtColumn - 1] == u' ';
    };
    int width = 0;
    for (const QString &line : lines.mid(first)) {
        if (isEntry(line))
            width = std::max(width, columnsOf(line.mid(2, qtColumn - 2).trimmed()));
    }
    const QString continuation(qtColumn, u' ');
    // Two of indent, the widest name, two of gap: with "-h, --help" the widest at 10 columns,
    // "--标题" (6 columns) gets 6 spaces of padding and its description starts at column 14.
    const int column = 2 + width + 2;
    bool inEntry = false;
    for (qsizetype i = first; i < lines.size(); ++i) {
        QString &line = lines[i];
        if (isEntry(line)) {
            const QString name = line.mid(2, qtColumn - 2).trimmed();
            line = QStringLiteral("  ") + name + QString(column - 2 - columnsOf(name), u' ') + line.mid(qtColumn);
            inEntry = true;
        } else if (inEntry && line.startsWith(continuation)) {
            // A wrapped description line keeps its text but moves to the new column.
            line = QString(column, u' ') + line.mid(qtColumn);
        } else {
            // Any other line ends the entry, so indented text that follows is not moved.
            inEntry = false;
        }
    }
    return lines.join(u'\n');
}

} // namespace

// m_parser is declared before m_help and m_version, so it exists when their initialisers add the
// options.
CommandLine::CommandLine(QCoreApplication &app, const QString &name, const QString &description)
    : m_help(m_parser.addHelpOption())
    , m_version(m_parser.addVersionOption())
{
    // Before any parse, so Qt's headings and error messages come out translated.
    loadTranslations(app);
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVANE_VERSION));
    m_parser.setApplicationDescription(description);
}

std::optional<int> CommandLine::answer()
{
    if (!m_parser.parse(QCoreApplication::arguments()))
        return wrongArguments(m_parser.errorText());
    // Help is checked before version, so with both given only the help is printed.
    if (m_parser.isSet(m_help)) {
        print(stdout, alignedColumns(inUsersLanguage(m_parser.helpText())));
        return 0;
    }
    if (m_parser.isSet(m_version)) {
        print(stdout, QCoreApplication::applicationName() + u' '
                          + QCoreApplication::applicationVersion() + u'\n');
        return 0;
    }
    return std::nullopt;
}

int CommandLine::wrongArguments(const QString &message)
{
    print(stderr, message + u'\n'
                      + QStringLiteral("用“%1 --help”查看用法。\n")
                            .arg(QCoreApplication::applicationName()));
    return usageStatus;
}

std::optional<int> answerBareCommandLine(int argc, char **argv, const QString &name,
                                         const QString &description)
{
    if (argc < 2)
        return std::nullopt;
    // A core application only: answering never needs a display.
    QCoreApplication app(argc, argv);
    CommandLine commandLine(app, name, description);
    if (const std::optional<int> status = commandLine.answer())
        return status;
    // Parsing passed and neither option was given, so the arguments are positional ones: "prog a
    // b" reports "a b" after the name and ends with usageStatus.
    return commandLine.wrongArguments(
        QStringLiteral("%1 不接受参数：%2。")
            .arg(name, QCoreApplication::arguments().mid(1).join(u' ')));
}
