#include "notesfile/backup/SteppedCopy.h"

#include "notesfile/SqliteHandle.h"
#include "notesfile/SqliteStatement.h"
#include "notesfile/backup/BackupFailure.h"

#include <QElapsedTimer>
#include <QThread>

#include <sqlite3.h>

#include <optional>
#include <utility>

namespace {

// The backup object, finished whatever happens; finishing an unfinished
// copy leaves the destination as it was before the copy started.
class BackupObject {
public:
    BackupObject(sqlite3 *destination, sqlite3 *source)
        : m_backup(sqlite3_backup_init(destination, "main", source, "main"))
    {
        if (!m_backup)
            SqliteHandle::fail(destination);
    }
    ~BackupObject() { sqlite3_backup_finish(m_backup); }
    BackupObject(const BackupObject &) = delete;
    BackupObject &operator=(const BackupObject &) = delete;
    sqlite3_backup *get() const { return m_backup; }

private:
    sqlite3_backup *m_backup;
};

bool isBusy(int rc)
{
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

// One integer read through `db`; nullopt when another program's lock
// stopped the read.
std::optional<qint64> readInteger(sqlite3 *db, const char *sql)
{
    try {
        SqliteStatement statement(db, sql);
        return statement.next() ? statement.integer(0) : 0;
    } catch (const SqliteError &error) {
        if (isBusy(error.code()))
            return std::nullopt;
        throw;
    }
}

qint64 millisecondsNow()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return clock.elapsed();
}

}

SteppedCopy::SteppedCopy(sqlite3 *source, sqlite3 *destination, Tuning tuning)
    : m_source(source), m_destination(destination), m_tuning(tuning)
{
    // Waiting for a lock is done here, between steps, never inside one.
    sqlite3_busy_timeout(m_source, 0);
}

NoteCounts SteppedCopy::run()
{
    bool inOneRead = m_tuning.heldReadMs > 0;
    for (;;) {
        // A copy that did not fit in one read goes on in steps with the same
        // object: the destination keeps no journal, so an unfinished copy
        // cannot be rolled back there.
        BackupObject backup(m_destination, m_source);
        NoteCounts counts;
        if (std::exchange(inOneRead, false) && copyInOneRead(backup.get(), counts))
            return counts;
        if (const std::optional<NoteCounts> done = copyInSteps(backup.get()))
            return *done;
        noteRestart();
    }
}

bool SteppedCopy::copyInOneRead(sqlite3_backup *backup, NoteCounts &counts)
{
    std::optional<qint64> categories;
    std::optional<qint64> notes;
    QElapsedTimer held;
    for (;;) {
        checkCancel();
        held.start();
        if (sqlite3_exec(m_source, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
            SqliteHandle::fail(m_source);
        try {
            // The first read takes the shared lock that the transaction keeps.
            categories = readInteger(m_source, R"(SELECT count(*) FROM "类别")");
            notes = categories ? readInteger(m_source, R"(SELECT count(*) FROM "笔记")") : std::nullopt;
        } catch (...) {
            sqlite3_exec(m_source, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        if (notes)
            break;
        sqlite3_exec(m_source, "ROLLBACK", nullptr, nullptr, nullptr);
        waitForLock();
    }
    m_busySinceMs = -1;
    const auto end = [&] {
        sqlite3_exec(m_source, "COMMIT", nullptr, nullptr, nullptr);
        m_longestLockMs = qMax(m_longestLockMs, held.nsecsElapsed() / 1e6);
    };
    try {
        for (;;) {
            // Inside the transaction no other connection can commit, so the
            // engine never starts this copy again.
            const int rc = sqlite3_backup_step(backup, m_tuning.pagesPerStep);
            ++m_steps;
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_OK)
                throw SqliteError(rc, QString::fromUtf8(sqlite3_errstr(rc)));
            checkCancel();
            if (held.elapsed() > m_tuning.heldReadMs) {
                end();
                return false;
            }
        }
    } catch (...) {
        end();
        throw;
    }
    end();
    counts = {*categories, *notes};
    m_inOneRead = true;
    return true;
}

std::optional<NoteCounts> SteppedCopy::copyInSteps(sqlite3_backup *backup)
{
    std::optional<qint64> version;
    bool fresh = false; // the count of pages still to copy is that of the current pass
    for (;;) {
        checkCancel();
        const std::optional<qint64> now = readInteger(m_source, "PRAGMA data_version");
        if (!now) {
            waitForLock();
            continue;
        }
        if (version && *now != *version) {
            noteRestart();
            fresh = false;
        }
        version = now;
        if (!fresh) {
            // A step of no pages: takes the lock once, notices a change,
            // and counts the pages of this pass.
            stepOnce(backup, 0);
            fresh = true;
            continue;
        }
        if (sqlite3_backup_remaining(backup) > m_tuning.pagesPerStep) {
            if (!stepOnce(backup, m_tuning.pagesPerStep))
                return std::nullopt; // the file shrank under a step: copy again, confirmed this time
            if (m_observer)
                m_observer(sqlite3_backup_remaining(backup), sqlite3_backup_pagecount(backup));
            continue;
        }
        NoteCounts counts;
        if (finish(backup, *version, counts) == Outcome::Done)
            return counts;
    }
}

bool SteppedCopy::stepOnce(sqlite3_backup *backup, int pages)
{
    for (;;) {
        QElapsedTimer held;
        held.start();
        const int rc = sqlite3_backup_step(backup, pages);
        m_longestLockMs = qMax(m_longestLockMs, held.nsecsElapsed() / 1e6);
        ++m_steps;
        if (rc == SQLITE_OK || rc == SQLITE_DONE) {
            m_busySinceMs = -1;
            return rc == SQLITE_OK;
        }
        if (!isBusy(rc))
            throw SqliteError(rc, QString::fromUtf8(sqlite3_errstr(rc)));
        waitForLock();
        checkCancel();
    }
}

SteppedCopy::Outcome SteppedCopy::finish(sqlite3_backup *backup, qint64 version, NoteCounts &counts)
{
    QElapsedTimer held;
    held.start();
    if (sqlite3_exec(m_source, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        SqliteHandle::fail(m_source);
    bool open = true;
    const auto end = [&] {
        if (!std::exchange(open, false))
            return;
        sqlite3_exec(m_source, "COMMIT", nullptr, nullptr, nullptr);
        m_longestLockMs = qMax(m_longestLockMs, held.nsecsElapsed() / 1e6);
    };
    try {
        const std::optional<qint64> categories = readInteger(m_source, R"(SELECT count(*) FROM "类别")");
        const std::optional<qint64> notes = categories ? readInteger(m_source, R"(SELECT count(*) FROM "笔记")")
                                                       : std::nullopt;
        const std::optional<qint64> now = notes ? readInteger(m_source, "PRAGMA data_version") : std::nullopt;
        if (!now) {
            end();
            waitForLock();
            return Outcome::Changed;
        }
        if (*now != version) {
            // Another connection committed since the last step: the engine
            // has started the copy again, and the last step would now copy
            // the whole file while holding the lock.
            end();
            return Outcome::Changed;
        }
        const int rc = sqlite3_backup_step(backup, -1);
        ++m_steps;
        end();
        if (rc != SQLITE_DONE)
            throw SqliteError(rc, QString::fromUtf8(sqlite3_errstr(rc)));
        m_busySinceMs = -1;
        counts = {*categories, *notes};
        return Outcome::Done;
    } catch (...) {
        end();
        throw;
    }
}

void SteppedCopy::noteRestart()
{
    if (++m_restarts > m_tuning.maxRestarts)
        throw BackupFailure(BackupFailure::Kind::Busy,
                            QStringLiteral("笔记文件一直在被改写，%1 次都没能复制完，这次没有备份。")
                                .arg(m_tuning.maxRestarts));
}

void SteppedCopy::waitForLock()
{
    const qint64 now = millisecondsNow();
    if (m_busySinceMs < 0)
        m_busySinceMs = now;
    else if (now - m_busySinceMs > m_tuning.busyGiveUpMs)
        throw BackupFailure(BackupFailure::Kind::Busy,
                            QStringLiteral("另一个程序锁住笔记文件已超过 %1 秒，这次没有备份。")
                                .arg(m_tuning.busyGiveUpMs / 1000));
    // A writer that waits for this copy's lock sleeps a millisecond or two
    // between its tries; stepping aside for as long lets its commit through.
    QThread::msleep(2);
}

void SteppedCopy::checkCancel() const
{
    if (m_cancel && m_cancel->load())
        throw BackupFailure(BackupFailure::Kind::Cancelled, QStringLiteral("备份已取消。"));
}
