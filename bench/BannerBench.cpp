// banner: the time a banner takes to read each picture file given, against
// the floor of reading a bitmap of a banner's size in the program itself.
// A metafile is drawn in a helper process of its own, which this measures:
// what containing the C parsers costs per banner.
#include "bench/BenchCommand.h"
#include "bench/BenchSupport.h"
#include "promo/BannerPicture.h"

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>

namespace {

double medianReadMs(const QString &file, int rounds)
{
    QList<double> times;
    for (int i = 0; i < rounds; ++i)
        times << Bench::millisecondsOf([&] { readBannerPicture(file); });
    return Bench::median(times);
}

int run(const QStringList &arguments)
{
    QStringList args = arguments;
    const int rounds = Bench::takeCount(args, QStringLiteral("--rounds"), 20);
    if (args.isEmpty())
        throw Failure(QStringLiteral("give the picture files to read"));

    QTemporaryDir dir;
    const QString floorFile = dir.filePath(QStringLiteral("floor.bmp"));
    QImage floor(240, 40, QImage::Format_RGB32);
    floor.fill(Qt::blue);
    if (!floor.save(floorFile, "BMP"))
        throw Failure(QStringLiteral("cannot write ") + floorFile);
    const double floorMs = medianReadMs(floorFile, rounds);
    std::printf("floor_ms=%.2f (a 240 x 40 bitmap, read in the program)\n", floorMs);
    for (const QString &file : args) {
        const double ms = medianReadMs(file, rounds);
        std::printf("%s read_ms=%.2f ratio=%.1f\n", qPrintable(QFileInfo(file).fileName()), ms,
                    floorMs > 0 ? ms / floorMs : 0.0);
    }
    return 0;
}

const BenchCommand::Registration registration{"banner", "[--rounds N] PICTURE...", &run};

}
