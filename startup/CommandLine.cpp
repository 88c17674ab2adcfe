#include "startup/CommandLine.h"

#include "startup/Translations.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

void print(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

CommandLine::CommandLine(QCoreApplication &app, const QString &name, const QString &description,
                         int usageStatus)
    : m_help(m_parser.addHelpOption())
    , m_version(m_parser.addVersionOption())
    , m_usageStatus(usageStatus)
{
    loadTranslations(app);
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVANE_VERSION));
    m_parser.setApplicationDescription(description);
}

std::optional<int> CommandLine::answer()
{
    if (!m_parser.parse(QCoreApplication::arguments()))
        return wrongArguments(m_parser.errorText());
    if (m_parser.isSet(m_help)) {
        print(stdout, m_parser.helpText());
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
    return m_usageStatus;
}

std::optional<int> answerBareCommandLine(int argc, char **argv, const QString &name,
                                         const QString &description)
{
    if (argc < 2)
        return std::nullopt;
    // A core application only: answering never needs a display.
    QCoreApplication app(argc, argv);
    CommandLine commandLine(app, name, description, 2);
    if (const std::optional<int> status = commandLine.answer())
        return status;
    return commandLine.wrongArguments(
        QStringLiteral("%1 不接受参数：%2")
            .arg(name, QCoreApplication::arguments().mid(1).join(u' ')));
}
