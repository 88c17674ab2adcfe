#include "bench/BenchSupport.h"

#include "store/StoreLocation.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>

#include <sys/resource.h>
#include <time.h>

namespace Bench {

std::optional<QString> takeOption(QStringList &args, const QString &option)
{
    const int at = args.indexOf(option);
    if (at < 0)
        return std::nullopt;
    if (at + 1 >= args.size())
        throw Failure(option + QStringLiteral(" needs a value"));
    const QString value = args.at(at + 1);
    args.remove(at, 2);
    return value;
}

int takeCount(QStringList &args, const QString &option, int fallback)
{
    const std::optional<QString> text = takeOption(args, option);
    if (!text)
        return fallback;
    bool ok = false;
    const int value = text->toInt(&ok);
    if (!ok || value <= 0)
        throw Failure(option + QStringLiteral(" needs a positive number, not ") + *text);
    return value;
}

double millisecondsOf(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

namespace {

double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

}

Duration durationOf(const std::function<void()> &work)
{
    QElapsedTimer timer;
    const double cpuStart = threadCpuMilliseconds();
    timer.start();
    work();
    const double wall = double(timer.nsecsElapsed()) / 1e6;
    return {wall, threadCpuMilliseconds() - cpuStart};
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double peakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

QString databasePath(const QString &dir)
{
    return QDir(dir).absoluteFilePath(QStringLiteral("秘书.mdb"));
}

QString enterDatabaseDirectory(const QStringList &args)
{
    if (args.size() != 1)
        throw Failure(QStringLiteral("give one directory"));
    // A shared store: the program finds it as a user's does.
    if (StoreLocation(args.first()).isServer()) {
        qputenv("QUORVANE_DATABASE", args.first().toUtf8());
        return args.first();
    }
    qunsetenv("QUORVANE_DATABASE");
    const QString path = databasePath(args.first());
    if (!QFileInfo::exists(path))
        throw Failure(path + QStringLiteral(" does not exist; make it with generate"));
    // The program finds its database in the working directory.
    QDir::setCurrent(args.first());
    return path;
}

}
