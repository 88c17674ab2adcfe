// Writes and reads the scrambled values of a settings file, so that the
// file served to the program can be produced and checked:
//   quorvane-settings FILE SECTION KEY VALUE   writes VALUE
//   quorvane-settings FILE SECTION KEY         prints the stored value
//   quorvane-settings --start-value            prints the scrambling start value
// Arguments and output are UTF-8; the file holds code page 936 bytes, scrambled.

#include "common/Failure.h"
#include "promo/SettingsAccess.h"
#include "promo/SettingsScrambling.h"
#include "startup/CommandLine.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <exception>

namespace {

const QString description = QStringLiteral(
    "写入或读出程序的设置文件（SetConfig.ini）中加扰的值，以便制作和检查网站上\n"
    "给程序下载的设置文件。给出值时写入，不给值时显示存着的值。\n"
    "参数和输出都是 UTF-8；文件中是加扰后的代码页 936 字节。节和键不分大小写。");

void printLine(const QString &text, FILE *stream)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

int usage()
{
    printLine(QStringLiteral("usage: quorvane-settings FILE SECTION KEY [VALUE]\n"
                             "       quorvane-settings --start-value\n"
                             "用“quorvane-settings --help”查看说明。"),
              stderr);
    return CommandLine::usageStatus;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    CommandLine commandLine(app, QStringLiteral("quorvane-settings"), description);
    QCommandLineParser &parser = commandLine.parser();
    // A value is anything, even a text that begins with "-".
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption startValue(
        QStringLiteral("start-value"),
        QStringLiteral("显示加扰的起始值；给程序的设置文件必须用它写成。"));
    parser.addOption(startValue);
    parser.addPositionalArgument(QStringLiteral("文件"), QStringLiteral("设置文件"));
    parser.addPositionalArgument(QStringLiteral("节"), QStringLiteral("节名，例如 kovadupath 或 kovadulink"));
    parser.addPositionalArgument(QStringLiteral("键"), QStringLiteral("键名，例如 fname1 或 fname2"));
    parser.addPositionalArgument(QStringLiteral("值"), QStringLiteral("要写入的值（明文）"),
                                 QStringLiteral("[值]"));
    if (const std::optional<int> status = commandLine.answer())
        return *status;
    const QStringList args = parser.positionalArguments();

    try {
        if (parser.isSet(startValue)) {
            if (!args.isEmpty())
                return usage();
            printLine(QString::number(settingsStartValue), stdout);
            return 0;
        }
        if (args.size() == 4) {
            accessSetting(args[0], settingsWriteMode, args[1], args[2], args[3]);
            return 0;
        }
        if (args.size() == 3) {
            printLine(accessSetting(args[0], 0, args[1], args[2], {}), stdout);
            return 0;
        }
        return usage();
    } catch (const std::exception &e) {
        printLine(failureMessage(e), stderr);
        return 1;
    }
}
