// quorvane-picture-reader wmf|emf: draws the metafile given on its standard
// input and writes the picture to its standard output in the form
// decodeHelperPicture reads. Exits with 1, writing nothing, for a metafile
// it cannot draw. The program runs it in a process of its own with bounded
// time and memory, so that the C libraries behind it cannot harm the
// program whatever the file makes them do.
#include "common/Failure.h"
#include "promo/MetafilePicture.h"
#include "promo/MetafileReaderProcess.h"

#include <QFile>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    // Text needs Qt's fonts, which need an application; no screen is used.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    const bool windows = arguments == QStringList{metafileKindArgument(MetafileKind::Windows)};
    const bool enhanced = arguments == QStringList{metafileKindArgument(MetafileKind::Enhanced)};
    if (!windows && !enhanced) {
        std::fputs("usage: quorvane-picture-reader wmf|emf < METAFILE > PICTURE\n", stderr);
        return 2;
    }

    QFile input;
    QFile output;
    if (!input.open(stdin, QIODevice::ReadOnly) || !output.open(stdout, QIODevice::WriteOnly))
        return 1;
    const QByteArray bytes = input.readAll();
    try {
        const QImage picture = windows ? renderWindowsMetafile(bytes) : renderEnhancedMetafile(bytes);
        const QByteArray encoded = encodeHelperPicture(picture);
        return output.write(encoded) == encoded.size() && output.flush() ? 0 : 1;
    } catch (const Failure &) {
        return 1;
    }
}
