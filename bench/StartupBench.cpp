// startup: what the daily backup costs the program's start. Times the start
// of the real windows (the note store opened, then the window shown, which
// runs the first main view reload, prelude included) with and without the
// daily backup turned on, alternately; then lets one copy run as soon as the
// start is over and times reloads while it runs against reloads alone, which
// is what a user who saves a note during the copy waits for. Works on a copy
// of DIR's database in a temporary directory; DIR is only read.
#include "app/ProgramWindows.h"
#include "bench/BenchCommand.h"
#include "bench/BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

namespace {

using namespace std::chrono_literals;

const QDateTime firstDay(QDate(2030, 1, 1), QTime(9, 0), Qt::LocalTime);

// One start; with a schedule, the daily backup is on. The wall time, and
// the CPU time of the window's thread, which a busy machine moves less.
Bench::Duration timedStart(Bench::RecordedPrompts &prompts,
                           const std::optional<ProgramWindows::BackupSchedule> &schedule)
{
    std::optional<ProgramWindows> windows;
    const Bench::Duration start = Bench::durationOf([&] {
        windows.emplace();
        if (schedule)
            windows->keepDailyBackups(*schedule);
        windows->mainWindow.resize(1280, 800);
        windows->mainWindow.show();
        QApplication::processEvents();
    });
    prompts.check();
    // Ending cancels the copy, which still waits for its start.
    return start;
}

int startupBench(const QStringList &arguments)
{
    QStringList args = arguments;
    const int runs = Bench::takeCount(args, QStringLiteral("--runs"), 5);
    if (args.size() != 1)
        throw Failure(QStringLiteral("give one directory"));
    const QString original = Bench::databasePath(args.first());
    if (!QFileInfo::exists(original))
        throw Failure(original + QStringLiteral(" does not exist; make it with generate"));
    QTemporaryDir work;
    if (!QFile::copy(original, QDir(work.path()).filePath(QStringLiteral("秘书.mdb"))))
        throw Failure(QStringLiteral("cannot copy ") + original);
    QFile::setPermissions(QDir(work.path()).filePath(QStringLiteral("秘书.mdb")), QFile::ReadOwner | QFile::WriteOwner);
    QDir::setCurrent(work.path());
    // The prelude's downloads go through a proxy on a closed local port and
    // fail at once instead of reaching out of the machine.
    qputenv("http_proxy", "http://127.0.0.1:1");
    qputenv("https_proxy", "http://127.0.0.1:1");
    qunsetenv("no_proxy");
    Bench::RecordedPrompts prompts;

    // The program's own schedule, on a new day at each start so that a copy
    // is always due.
    int day = 0;
    const auto programSchedule = [&] {
        ProgramWindows::BackupSchedule schedule;
        const QDateTime now = firstDay.addDays(day++);
        schedule.clock = [now] { return now; };
        return schedule;
    };

    timedStart(prompts, std::nullopt); // warms the file cache
    QList<double> without, with, withoutCpu, withCpu;
    const auto startWithout = [&] {
        const Bench::Duration d = timedStart(prompts, std::nullopt);
        without << d.wallMs;
        withoutCpu << d.cpuMs;
    };
    const auto startWith = [&] {
        const Bench::Duration d = timedStart(prompts, programSchedule());
        with << d.wallMs;
        withCpu << d.cpuMs;
    };
    for (int i = 0; i < runs; ++i) {
        if (i % 2 == 0) {
            startWithout();
            startWith();
        } else {
            startWith();
            startWithout();
        }
    }
    const double withoutMs = Bench::median(without);
    const double withMs = Bench::median(with);
    std::printf("start_without_backup_ms=%.1f start_with_backup_ms=%.1f ratio=%.3f "
                "cpu_without_ms=%.1f cpu_with_ms=%.1f cpu_ratio=%.3f runs=%d\n",
                withoutMs, withMs, withMs / withoutMs, Bench::median(withoutCpu), Bench::median(withCpu),
                Bench::median(withCpu) / Bench::median(withoutCpu), runs);
    std::fflush(stdout);

    // The copy itself, started at once after the start, and the reloads a
    // user runs meanwhile (every save ends with one).
    ProgramWindows windows;
    ProgramWindows::BackupSchedule now = programSchedule();
    now.startDelay = 0ms;
    windows.keepDailyBackups(now);
    QString copy;
    QObject::connect(windows.dailyBackup(), &AutomaticBackup::backedUp, [&](const QString &path) { copy = path; });
    QElapsedTimer copyTimer;
    windows.mainWindow.resize(1280, 800);
    windows.mainWindow.show();
    copyTimer.start();
    QList<double> during;
    while (windows.dailyBackup()->isRunning()) {
        during << Bench::millisecondsOf([&] { windows.mainWindow.rebuildView(); });
        QApplication::processEvents();
    }
    const double copyMs = copyTimer.nsecsElapsed() / 1e6;
    prompts.check();
    if (copy.isEmpty())
        throw Failure(QStringLiteral("no copy was made"));
    QList<double> alone;
    for (int i = 0; i < qMax(3, int(during.size())); ++i)
        alone << Bench::millisecondsOf([&] { windows.mainWindow.rebuildView(); });
    std::printf("backup_after_start_ms=%.0f copy_bytes=%lld reloads_during_copy=%d reload_during_copy_ms=%.1f "
                "reload_alone_ms=%.1f ratio=%.2f\n",
                copyMs, QFileInfo(copy).size(), int(during.size()), Bench::median(during), Bench::median(alone),
                Bench::median(during) / Bench::median(alone));
    std::fprintf(stderr, "peak_rss_mb=%.1f\n", Bench::peakResidentMegabytes());
    return 0;
}

const BenchCommand::Registration registration{"startup", "DIR [--runs N]", &startupBench};

}
