// Writes and reads the scrambled values of a settings file, so that the
// file served to the program can be produced and checked:
//   quorvane-settings FILE SECTION KEY VALUE   writes VALUE
//   quorvane-settings FILE SECTION KEY         prints the stored value
//   quorvane-settings --start-value            prints the scrambling start value
// Arguments and output are UTF-8; the file holds code page 936 bytes, scrambled.

#include "promo/SettingsAccess.h"
#include "promo/SettingsScrambling.h"
#include "common/Failure.h"

#include <QStringList>

#include <cstdio>
#include <exception>

namespace {

void printLine(const QString &text, FILE *stream)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

int usage()
{
    printLine(QStringLiteral("usage: quorvane-settings FILE SECTION KEY [VALUE]\n"
                             "       quorvane-settings --start-value"),
              stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromUtf8(argv[i]));

    try {
        if (args == QStringList{QStringLiteral("--start-value")}) {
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
