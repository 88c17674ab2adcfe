/*
 * Sets the command-line frame that the tools share: the constructor sets the version, installs
 * Qt's translations and adds --help and --version to the parser. A tool then adds its own
 * arguments through parser() and must do so before calling parse, which reads the arguments and
 * returns an exit status when the run ends there. usageError serves checks made after parsing.
 * printLine flushes each line so that stdout and stderr interleave in order.
 */
#include "tools/support/ToolCommandLine.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// Qt's translations for the parser's own texts. The tools build on the core
// alone, without the windows' library that loads them for the program.
void loadQtTranslations(QCoreApplication &app)
{
    // The translator is parented to the application, so once installed it lives as long as the
    // application does. When loading fails it is deleted at once and never installed.
    auto *translator = new QTranslator(&app);
    // Looks for a qtbase_ file for the user's locale in Qt's translations directory, such as
    // qtbase_zh_CN.qm, falling back to shorter locale names such as qtbase_zh.qm.
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);
    else
        delete translator;
}

}

ToolCommandLine::ToolCommandLine(QCoreApplication &app, const QString &description) : m_app(app)
{
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVANE_VERSION));
    // Loaded before the parser is used, so its error and help texts come out translated.
    loadQtTranslations(app);
    m_parser.setApplicationDescription(description);
    m_parser.addHelpOption();
    m_parser.addVersionOption();
}

std::optional<int> ToolCommandLine::parse()
{
    // parse is used rather than process, which would exit on its own; here the parser's error text
    // goes through usageError and the status is returned.
    if (!m_parser.parse(m_app.arguments()))
        return usageError(m_parser.errorText());
    if (m_parser.isSet(QStringLiteral("help"))) {
        std::fputs(m_parser.helpText().toUtf8().constData(), stdout);
        return 0;
    }
    // The version line is the application name and the version joined by a space.
    if (m_parser.isSet(QStringLiteral("version"))) {
        printLine(stdout, QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion());
        return 0;
    }
    return std::nullopt;
}

int ToolCommandLine::usageError(const QString &message) const
{
    printLine(stderr, QCoreApplication::applicationName() + QStringLiteral(": ") + message);
    printLine(stderr, QStringLiteral("用 %1 --help 查看用法。").arg(QCoreApplication::applicationName()));
    return usageStatus;
}

void printLine(std::FILE *out, const QString &text)
{
    std::fputs(text.toUtf8().constData(), out);
    std::fputc('\n', out);
    // Flushing after each line keeps the order between stdout and stderr when both go to one
    // terminal.
    std::fflush(out);
}
