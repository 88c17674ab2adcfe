/*
 * Helpers shared by the benchmark subcommands: taking options out of an argument list, timing work
 * on the monotonic clock and on the thread's CPU clock, taking the median of several runs, reading
 * memory and write counters from the process's /proc files, and pointing the process at a note
 * database. takeOption and takeCount remove what they read, so once every option is taken only
 * positional arguments are left, and callers then check that exactly one directory remains.
 * enterDatabaseDirectory changes the environment and the working directory for the whole process,
 * so it has to run before any program code opens the database.
 */
#include "bench/BenchSupport.h"

#include "store/StoreLocation.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cctype>

#include <sys/resource.h>
#include <time.h>

namespace Bench {

std::optional<QString> takeOption(QStringList &args, const QString &option)
{
    // Only the first occurrence is taken; a repeated option leaves its second copy in args.
    const int at = args.indexOf(option);
    if (at < 0)
        return std::nullopt;
    // An option given as the last argument, with no value after it, is an error rather than an
    // absent option.
    if (at + 1 >= args.size())
        throw Failure(option + QStringLiteral(" needs a value"));
    const QString value = args.at(at + 1);
    // Removes both the option and its value, so {"DIR", "--runs", "5"} becomes {"DIR"}.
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
    // toInt fails on text that is not a number and on values out of int range; zero and negatives
    // are refused too, so "--runs 0" throws.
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
    // For example, tv_sec 2 and tv_nsec 500000000 give 2500 ms.
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

}

Duration durationOf(const std::function<void()> &work)
{
    QElapsedTimer timer;
    // The CPU clock is read before the wall timer starts, so the CPU figure also includes the
    // timer calls around the work.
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
    // An odd count takes the middle value: {3,1,2} sorts to 1,2,3 and gives 2. An even count
    // averages the two middle values: {4,1,3,2} gives 2.5. An empty list gives 0.
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double peakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is the highest figure so far, not the current one.
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

namespace {

// The value of the line starting with `name` in a /proc file of this
// process, as its first number.
qint64 procValue(const char *file, const QByteArray &name)
{
    // Gives -1 when the file cannot be opened or no line starts with name.
    QFile proc(QString::fromLatin1(file));
    if (!proc.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : proc.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

}

QString residentMemory(const QString &mappedFile)
{
    const char *status = "/proc/self/status";
    // /proc reports kB, and dividing by 1024 gives MiB; a missing line gives -1/1024.
    const auto mb = [&](const char *name) { return double(procValue(status, name)) / 1024.0; };
    // The file's share: the Rss lines of its mappings.
    qint64 fileKb = 0;
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (smaps.open(QIODevice::ReadOnly)) {
        const QByteArray name = mappedFile.toUtf8();
        bool inFile = false;
        for (const QByteArray &line : smaps.readAll().split('\n')) {
            // A line that starts with a hex digit and whose dash comes before its first space is
            // taken as a mapping's header. inFile then records whether the header ends with
            // mappedFile, and Rss lines are added only while it holds.
            if (!line.isEmpty() && (std::isxdigit(static_cast<unsigned char>(line[0])) != 0) && line.contains(' ')
                && line.indexOf('-') < line.indexOf(' '))
                inFile = line.endsWith(name);
            else if (inFile && line.startsWith("Rss:"))
                fileKb += line.mid(4).trimmed().split(' ').value(0).toLongLong();
        }
    }
    // libraries_mb is the file-backed resident memory minus the notes file's share; owned_mb is
    // anonymous plus shared memory.
    return QStringLiteral("rss_mb=%1 notes_file_mb=%2 libraries_mb=%3 owned_mb=%4")
        .arg(mb("VmRSS:"), 0, 'f', 1)
        .arg(double(fileKb) / 1024.0, 0, 'f', 1)
        .arg(mb("RssFile:") - double(fileKb) / 1024.0, 0, 'f', 1)
        .arg(mb("RssAnon:") + mb("RssShmem:"), 0, 'f', 1);
}

qint64 bytesWritten()
{
    // Gives -1 when /proc/self/io cannot be read.
    return procValue("/proc/self/io", "write_bytes:");
}

QString databasePath(const QString &dir)
{
    // The path is absolute, so it stays valid after enterDatabaseDirectory changes the working
    // directory.
    return QDir(dir).absoluteFilePath(QStringLiteral("秘书.mdb"));
}

QString enterDatabaseDirectory(const QStringList &args)
{
    if (args.size() != 1)
        throw Failure(QStringLiteral("give one directory"));
    // A shared store: the program finds it as a user's does.
    if (StoreLocation(args.first()).isServer()) {
        // For a server location, the argument is passed on through the environment and returned
        // unchanged: no file is checked and the working directory stays as it is.
        qputenv("QUORVANE_DATABASE", args.first().toUtf8());
        return args.first();
    }
    // Cleared so that a value inherited from the parent environment cannot send the program to
    // another store.
    qunsetenv("QUORVANE_DATABASE");
    const QString path = databasePath(args.first());
    // Checked before changing directory, so a missing file leaves the working directory untouched.
    if (!QFileInfo::exists(path))
        throw Failure(path + QStringLiteral(" does not exist; make it with generate"));
    // The program finds its database in the working directory.
    QDir::setCurrent(args.first());
    return path;
}

}
