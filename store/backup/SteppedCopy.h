#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>

struct sqlite3;

// The rows of the two tables of a notes file, counted in one snapshot.
struct NoteCounts {
    qint64 categories = 0;
    qint64 notes = 0;
    friend bool operator==(const NoteCounts &, const NoteCounts &) = default;
};

// Copies a database, whatever tables it holds, into another through the
// engine's backup interface, without keeping other programs from saving.
//
// The program's connection keeps a rollback journal and waits a bounded
// time for a lock; a copy of a large file in one go holds a shared lock
// for as long as it reads the whole file, and a save
// that needs the file then waits that long, or fails with "database is
// locked". So the copy goes in small steps, each holding the lock for a
// few milliseconds and none held in between. When another connection
// commits between two steps the engine starts the copy again from the
// first page, so the finished copy is always one consistent state of the
// file. The last step runs inside a read transaction that also counts the
// rows of "类别" and "笔记", so the counts belong to exactly the state
// copied.
class SteppedCopy {
public:
    struct Tuning {
        int pagesPerStep = 256;   // 1 MiB of 4 KiB pages: a step holds the lock only briefly
        int maxRestarts = 100;    // commits by others before the copy gives up for now
        int busyGiveUpMs = 30000; // a lock held by another program for longer than this ends the copy
    };

    SteppedCopy(sqlite3 *source, sqlite3 *destination, Tuning tuning);

    // Called between steps, when no lock is held on the source, with the
    // pages still to copy and the pages of the source.
    void setStepObserver(std::function<void(int remaining, int total)> observer)
    {
        m_observer = std::move(observer);
    }
    // Checked between steps: when set, the copy ends with a Cancelled failure.
    void setCancelFlag(const std::atomic_bool *cancel) { m_cancel = cancel; }

    // Throws SqliteError for the engine's failures and BackupFailure (Busy,
    // Cancelled, NotesFileUnusable) for the others.
    NoteCounts run();

    int restarts() const { return m_restarts; }
    int steps() const { return m_steps; }
    // The longest time one step held the source's shared lock.
    double longestLockMs() const { return m_longestLockMs; }

private:
    enum class Outcome { Done, Changed };

    bool stepOnce(struct sqlite3_backup *backup, int pages);
    Outcome finish(struct sqlite3_backup *backup, qint64 version, NoteCounts &counts);
    void noteRestart();
    void waitForLock();
    void checkCancel() const;

    sqlite3 *m_source;
    sqlite3 *m_destination;
    Tuning m_tuning;
    std::function<void(int, int)> m_observer;
    const std::atomic_bool *m_cancel = nullptr;
    int m_restarts = 0;
    int m_steps = 0;
    double m_longestLockMs = 0;
    qint64 m_busySinceMs = -1;
};
