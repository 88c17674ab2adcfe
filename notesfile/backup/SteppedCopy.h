#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <optional>

struct sqlite3;

// The rows of the two tables of a notes file, counted in one snapshot.
struct NoteCounts {
    qint64 categories = 0;
    qint64 notes = 0;
    friend bool operator==(const NoteCounts &, const NoteCounts &) = default;
};

// Copies a database, whatever tables it holds, into another through the
// engine's backup interface, without keeping other programs from saving
// for longer than they wait for a lock.
//
// The copy is first taken in one read transaction on the source: one
// consistent state of the file however often others commit, and a save
// that needs the file meanwhile waits until the copy ends, well inside the wait of the program's connection.
// The rows of "类别" and "笔记" are counted in that same transaction, so
// the counts belong to exactly the state copied. A file too large to be
// copied within `heldReadMs` is copied in small steps instead, each
// holding the lock for a few milliseconds and none held in between; when
// another connection commits between two steps the engine starts that
// copy again from the first page, and the last step runs inside a read
// transaction that counts the rows, so that copy too is one state of the
// file, though a writer that never pauses keeps it from ending.
class SteppedCopy {
public:
    struct Tuning {
        // The longest the copy in one read holds writers back: the program
        // waits 10 s for a lock, which leaves a save waiting behind the copy
        // time for its own work. 0: in steps from the start.
        int heldReadMs = 8000;
        int pagesPerStep = 256;   // 1 MiB of 4 KiB pages: a step holds the lock for about a millisecond
        int maxRestarts = 100;    // commits by others before the copy gives up for now
        int busyGiveUpMs = 30000; // a lock held by another program for longer than this ends the copy
    };

    SteppedCopy(sqlite3 *source, sqlite3 *destination, Tuning tuning);

    // Called between the small steps, when no lock is held on the source,
    // with the pages still to copy and the pages of the source.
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
    // Whether the copy was taken in one read transaction.
    bool inOneRead() const { return m_inOneRead; }
    int steps() const { return m_steps; }
    // The longest time the copy held the source's shared lock at once.
    double longestLockMs() const { return m_longestLockMs; }

private:
    enum class Outcome { Done, Changed };

    bool copyInOneRead(struct sqlite3_backup *backup, NoteCounts &counts);
    // nullopt: the copy must start again with a new backup object.
    std::optional<NoteCounts> copyInSteps(struct sqlite3_backup *backup);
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
    bool m_inOneRead = false;
    int m_steps = 0;
    double m_longestLockMs = 0;
    qint64 m_busySinceMs = -1;
};
