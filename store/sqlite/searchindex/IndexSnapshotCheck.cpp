/*
 * Checks the search index on a copy, so the live file is locked only for a moment at each copy
 * step. The online backup copies the live database into a hidden file beside it, named after this
 * process's id. On the copy, the recorded changes are folded and the full-text integrity check is
 * run. A check that throws is Damaged, or NotDone while stopping; the early returns set only
 * `problem`. Leftover copies of dead processes are removed first, and the scope guard closes and
 * deletes this process's copy on every return.
 */
#include "store/sqlite/searchindex/IndexSnapshotCheck.h"

#include "common/Failure.h"
#include "store/sqlite/searchindex/BigramTokenizer.h"
#include "store/sqlite/searchindex/SearchIndexTables.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

// Pages copied per step: a few megabytes, a few hundredths of a second
// during which a writer waits.
constexpr int pagesPerStep = 1024;
constexpr auto pauseBetweenSteps = std::chrono::milliseconds(5);
// A file written so steadily that the copy keeps starting over is checked
// another time.
constexpr qint64 copyGiveUpMs = 10 * 60 * 1000;

QString engineError(sqlite3 *db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// Snapshots of processes that are gone.
void removeAbandoned(const QFileInfo &file, const QString &prefix)
{
    for (const QFileInfo &left : file.dir().entryInfoList({prefix + u'*'}, QDir::Files | QDir::Hidden)) {
        bool isNumber = false;
        // A name such as `.notes.db.index-check-4711-journal` yields 4711 once the prefix is cut
        // and the text before the first dash is taken.
        const qint64 process = left.fileName().mid(prefix.size()).section(u'-', 0, 0).toLongLong(&isNumber);
        // Signal 0 only probes the process. ESRCH means it is gone; EPERM means it lives under
        // another user, and its copy is kept.
        if (isNumber && process > 0 && ::kill(pid_t(process), 0) != 0 && errno == ESRCH)
            QFile::remove(left.filePath());
    }
}

}

IndexSnapshotCheck::Result IndexSnapshotCheck::run(sqlite3 *live, const QString &path,
                                                   const std::function<bool()> &stopping)
{
    const QFileInfo file(path);
    const QString prefix = QStringLiteral(".%1.index-check-").arg(file.fileName());
    removeAbandoned(file, prefix);
    const QString copyPath = file.dir().filePath(prefix + QString::number(QCoreApplication::applicationPid()));
    const auto removeCopy = [&] {
        QFile::remove(copyPath);
        QFile::remove(copyPath + QStringLiteral("-journal"));
    };
    // Clears a copy left by an earlier check of this process, or of an earlier process with the
    // same id.
    removeCopy();

    Result result;
    sqlite3 *copy = nullptr;
    const auto cleanUp = qScopeGuard([&] {
        sqlite3_close(copy);
        removeCopy();
    });
    // The copy is thrown away afterwards, so it needs neither a journal nor synced writes.
    if (sqlite3_open_v2(copyPath.toUtf8().constData(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
            != SQLITE_OK
        || sqlite3_exec(copy, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", nullptr, nullptr, nullptr)
               != SQLITE_OK) {
        result.problem = engineError(copy);
        return result;
    }
    sqlite3_backup *backup = sqlite3_backup_init(copy, "main", live, "main");
    if (!backup) {
        result.problem = engineError(copy);
        return result;
    }
    QElapsedTimer timer;
    timer.start();
    int rc;
    // Busy or locked steps are retried after the pause. A write to the live file by another
    // connection restarts the copy, hence the time limit.
    while ((rc = sqlite3_backup_step(backup, pagesPerStep)) != SQLITE_DONE) {
        if ((rc != SQLITE_OK && rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || stopping()
            || timer.elapsed() > copyGiveUpMs) {
            sqlite3_backup_finish(backup);
            result.problem = engineError(copy);
            return result;
        }
        std::this_thread::sleep_for(pauseBetweenSteps);
    }
    if (sqlite3_backup_finish(backup) != SQLITE_OK) {
        result.problem = engineError(copy);
        return result;
    }

    // A program that quits does not wait for the check.
    sqlite3_progress_handler(
        copy, 10000, [](void *asked) { return (*static_cast<const std::function<bool()> *>(asked))() ? 1 : 0; },
        const_cast<std::function<bool()> *>(&stopping));
    // The progress handler calls `stopping` every 10000 engine steps; a true answer interrupts the
    // statement, whose Failure is then reported as NotDone.
    try {
        BigramTokenizer::registerWith(copy);
        SearchIndexTables tables(copy);
        tables.exec("BEGIN");
        // Only a fully built index of this program's own layout is worth checking.
        if (tables.presence() != SearchIndexTables::Presence::Ours
            || tables.coveredThrough() != SearchIndexTables::everything) {
            result.problem = QStringLiteral("the index changed while it was copied");
            return result;
        }
        result.schemaVersion = tables.schemaVersion();
        // Applies the changes the triggers recorded to the copy alone, so the integrity check
        // compares the index with the notes as they stand.
        tables.fold(SearchIndexTables::everything);
        tables.checkIntegrity();
        tables.exec("COMMIT");
        result.outcome = Outcome::Passed;
    } catch (const Failure &failure) {
        // A failure while stopping comes from the interrupt, not from the index.
        result.outcome = stopping() ? Outcome::NotDone : Outcome::Damaged;
        result.problem = failure.message();
    }
    return result;
}
