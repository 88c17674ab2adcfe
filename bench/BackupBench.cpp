// backup: the time a checked copy of a database takes, against a plain copy
// of the file, and what it costs the program meanwhile: the longest a save
// by another connection waits for it, and how much slower the reads of a
// start-up get while it runs. Works on a copy of DIR's database in a
// temporary directory; DIR is only read.
#include "bench/BenchCommand.h"
#include "bench/BenchSupport.h"
#include "notesfile/FileSync.h"
#include "notesfile/backup/AutomaticBackup.h"
#include "notesfile/backup/BackupFailure.h"
#include "notesfile/backup/NoteBackup.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <atomic>
#include <iterator>
#include <cstdio>
#include <thread>

namespace {

sqlite3 *openDatabase(const QString &path, int flags)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr) != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        throw Failure(message);
    }
    return db;
}

void exec(sqlite3 *db, const char *sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw Failure(QString::fromUtf8(sqlite3_errmsg(db)));
}

// SQLite's own busy handler for a ten-second timeout, the program's (the delays of
// sqliteDefaultBusyCallback), counting the time a save spent waiting for a
// lock apart from the time its writes and syncs took.
struct LockWait {
    double currentMs = 0;

    static int handler(void *self, int count)
    {
        static constexpr int delays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
        static constexpr int totals[] = {0, 1, 3, 8, 18, 33, 53, 78, 103, 128, 178, 228};
        constexpr int last = int(std::size(delays)) - 1;
        int delay = count <= last ? delays[count] : delays[last];
        const int prior = count <= last ? totals[count] : totals[last] + delays[last] * (count - last);
        if (prior + delay > 10000) {
            delay = 10000 - prior;
            if (delay <= 0)
                return 0;
        }
        static_cast<LockWait *>(self)->currentMs += Bench::millisecondsOf([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        });
        return 1;
    }
};

// Another program saving a note every `everyMs`, on a connection set up as
// the program's own: a rollback journal, full sync, ten seconds' patience.
// Records how long each save took, and how much of that it waited for a lock.
class Writer {
public:
    Writer(const QString &path, int everyMs) : m_path(path), m_everyMs(everyMs) {}
    ~Writer() { stop(); }

    void start()
    {
        m_stop = false;
        m_thread = std::thread([this] { run(); });
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    double longestMs() const { return m_longestMs; }
    double medianMs() const { return Bench::median(m_times); }
    double longestLockWaitMs() const { return m_longestLockWaitMs; }
    int saves() const { return int(m_times.size()); }
    int failures() const { return m_failures; }

private:
    void run()
    {
        sqlite3 *db = openDatabase(m_path, SQLITE_OPEN_READWRITE);
        exec(db, "PRAGMA journal_mode = DELETE");
        exec(db, "PRAGMA synchronous = FULL");
        LockWait wait;
        sqlite3_busy_handler(db, &LockWait::handler, &wait);
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(db, R"(INSERT INTO "笔记" ("类别", "日期", "标题", "内容") VALUES ('基准', 45000.5, '保存', ?))",
                           -1, &insert, nullptr);
        const QByteArray content(2000, 'x');
        while (!m_stop) {
            wait.currentMs = 0;
            const double ms = Bench::millisecondsOf([&] {
                bool ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
                if (ok) {
                    sqlite3_bind_blob(insert, 1, content.constData(), int(content.size()), SQLITE_STATIC);
                    ok = sqlite3_step(insert) == SQLITE_DONE;
                    sqlite3_reset(insert);
                    ok = sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
                }
                if (!ok) {
                    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                    ++m_failures;
                }
            });
            m_times << ms;
            m_longestMs = qMax(m_longestMs, ms);
            m_longestLockWaitMs = qMax(m_longestLockWaitMs, wait.currentMs);
            for (int slept = 0; slept < m_everyMs && !m_stop; slept += 5)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        sqlite3_finalize(insert);
        sqlite3_close(db);
    }

    QString m_path;
    int m_everyMs;
    std::thread m_thread;
    std::atomic_bool m_stop{false};
    QList<double> m_times;
    double m_longestMs = 0;
    double m_longestLockWaitMs = 0;
    int m_failures = 0;
};

// The reads of a start-up's first reload: every category's titles, then
// the note count.
double startupReadMs(const QString &path)
{
    sqlite3 *db = openDatabase(path, SQLITE_OPEN_READONLY);
    sqlite3_busy_timeout(db, 5000);
    const double ms = Bench::millisecondsOf([&] {
        sqlite3_stmt *titles = nullptr;
        sqlite3_prepare_v2(db, R"(SELECT "类别", "标题" FROM "笔记" ORDER BY "类别")", -1, &titles, nullptr);
        qint64 bytes = 0;
        while (sqlite3_step(titles) == SQLITE_ROW)
            bytes += sqlite3_column_bytes(titles, 1);
        sqlite3_finalize(titles);
        if (bytes == 0)
            throw Failure(QStringLiteral("no titles read"));
    });
    sqlite3_close(db);
    return ms;
}

struct Saves {
    int count = 0;
    double medianMs = 0;
    double longestMs = 0;
    double longestLockWaitMs = 0;
    int failures = 0;

    QString text() const
    {
        return QStringLiteral("saves=%1 save_median_ms=%2 save_longest_ms=%3 longest_lock_wait_ms=%4 failed=%5")
            .arg(count)
            .arg(medianMs, 0, 'f', 1)
            .arg(longestMs, 0, 'f', 1)
            .arg(longestLockWaitMs, 0, 'f', 1)
            .arg(failures);
    }
};

BackupReport timedBackup(const QString &path, const QDateTime &now, int pagesPerStep, bool inSteps = false)
{
    NoteBackup backup(path);
    SteppedCopy::Tuning tuning;
    tuning.pagesPerStep = pagesPerStep;
    if (inSteps)
        tuning.heldReadMs = 0;
    backup.setTuning(tuning);
    backup.setRetention(std::nullopt);
    return backup.create(now);
}

int backupBench(const QStringList &arguments)
{
    QStringList args = arguments;
    const int everyMs = Bench::takeCount(args, QStringLiteral("--save-every-ms"), 1000);
    const int pagesPerStep = Bench::takeCount(args, QStringLiteral("--pages-per-step"), SteppedCopy::Tuning{}.pagesPerStep);
    if (args.size() != 1)
        throw Failure(QStringLiteral("give one directory"));
    const QString original = Bench::databasePath(args.first());
    if (!QFileInfo::exists(original))
        throw Failure(original + QStringLiteral(" does not exist; make it with generate"));

    QTemporaryDir work;
    const QString path = QDir(work.path()).filePath(QStringLiteral("秘书.mdb"));
    // The floor: the same bytes copied as a file and made durable.
    const double floorMs = Bench::millisecondsOf([&] {
        if (!QFile::copy(original, path) || !FileSync::file(path))
            throw Failure(QStringLiteral("cannot copy ") + original);
    });
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QDateTime now = QDateTime::currentDateTime();

    // Alone.
    const BackupReport quiet = timedBackup(path, now, pagesPerStep);
    now = now.addSecs(1);
    std::printf("backup_ms=%.0f copy_ms=%.0f check_ms=%.0f floor_ms=%.0f ratio=%.2f longest_lock_ms=%.1f "
                "notes=%lld bytes=%lld\n",
                quiet.copyMs + quiet.checkMs, quiet.copyMs, quiet.checkMs, floorMs,
                (quiet.copyMs + quiet.checkMs) / floorMs, quiet.longestLockMs, quiet.counts.notes, quiet.bytes);
    std::fflush(stdout);

    // With another program saving a note every everyMs: first without a
    // backup for the saves' own time, then during backups as the program
    // takes them (in one read), then during backups in small steps for
    // comparison, which a steady writer keeps from ending.
    const auto withWriter = [&](const std::function<void()> &work) {
        Writer writer(path, everyMs);
        writer.start();
        work();
        writer.stop();
        return Saves{writer.saves(), writer.medianMs(), writer.longestMs(), writer.longestLockWaitMs(),
                     writer.failures()};
    };
    const Saves idle = withWriter([&] { std::this_thread::sleep_for(std::chrono::milliseconds(everyMs * 5 + 100)); });
    std::printf("saves_without_backup: %s\n", qPrintable(idle.text()));
    const auto during = [&](bool inSteps) {
        int made = 0;
        int inOneRead = 0;
        int restarts = 0;
        double longestLock = 0;
        QString failure;
        const Saves saves = withWriter([&] {
            for (int i = 0; i < 3; ++i) {
                try {
                    const BackupReport report = timedBackup(path, now, pagesPerStep, inSteps);
                    ++made;
                    inOneRead += report.inOneRead ? 1 : 0;
                    restarts += report.restarts;
                    longestLock = qMax(longestLock, report.longestLockMs);
                } catch (const BackupFailure &error) {
                    failure = error.message();
                }
                now = now.addSecs(1);
            }
        });
        std::printf("saves_during_3_%s: %s copies_made=%d in_one_read=%d restarts=%d longest_lock_ms=%.1f%s\n",
                    inSteps ? "stepped_backups" : "backups", qPrintable(saves.text()), made, inOneRead, restarts,
                    longestLock, failure.isEmpty() ? "" : qPrintable(QStringLiteral(" last_failure=") + failure));
        std::fflush(stdout);
    };
    during(false);
    during(true);

    // The start: the call that starts the automatic backup, and the first
    // reload's reads alone and while that backup runs (the program delays
    // the copy past its start; here it begins at once).
    const double aloneMs = startupReadMs(path);
    AutomaticBackup automatic(path, std::chrono::milliseconds(0));
    const QDateTime tomorrow = now.addDays(1);
    double startCallMs = 0;
    const double duringMs = [&] {
        startCallMs = Bench::millisecondsOf([&] {
            if (!automatic.backupIfDue(tomorrow))
                throw Failure(QStringLiteral("no automatic backup was due"));
        });
        return startupReadMs(path);
    }();
    QString failure;
    QObject::connect(&automatic, &AutomaticBackup::failed, [&](const QString &message) { failure = message; });
    automatic.waitForFinished();
    if (!failure.isEmpty())
        throw Failure(failure);
    std::printf("start: backup_if_due_ms=%.2f first_reload_reads_ms=%.1f with_backup_running_ms=%.1f ratio=%.2f\n",
                startCallMs, aloneMs, duringMs, duringMs / aloneMs);
    std::fprintf(stderr, "peak_rss_mb=%.1f\n", Bench::peakResidentMegabytes());
    return 0;
}

const BenchCommand::Registration registration{"backup", "DIR [--save-every-ms N] [--pages-per-step N]", &backupBench};

}
