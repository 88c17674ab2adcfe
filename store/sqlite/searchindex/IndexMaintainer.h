#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

struct sqlite3;

// Keeps the search index of one note database up to date from a thread
// and a connection of its own, so that neither start-up nor any command
// waits for it:
// - on start it checks the index (tables and triggers as this version
//   makes them, the notes it covers) and creates, rebuilds or finishes
//   building it as needed;
// - when woken it folds the changes that the triggers recorded;
// - when the file's schema has changed behind its back, and once a day at
//   an idle moment, it has the full-text engine compare the whole index
//   with the notes, and rebuilds an index that differs.
// All of its work is done in short transactions, with pauses between
// them, so that the program's own writes and those of other programs get
// the file in turn; a kill between or inside them leaves the notes and the
// index consistent.
class IndexMaintainer {
public:
    struct Listener {
        // The building's progress, in notes.
        std::function<void(std::int64_t done, std::int64_t total)> progress;
        // Whether the index covers every note and was found consistent.
        std::function<void(bool ready)> ready;
        // The index cannot be kept on this file (read-only, no full-text
        // engine, ...): the search goes on without it.
        std::function<void(const QString &reason)> unavailable;
    };

    explicit IndexMaintainer(Listener listener);
    ~IndexMaintainer();
    IndexMaintainer(const IndexMaintainer &) = delete;
    IndexMaintainer &operator=(const IndexMaintainer &) = delete;

    // Starts keeping the index of the database file at `path`.
    void start(const QString &path);
    // Stops at once, abandoning the transaction under way; the file stays
    // as it was before it.
    void stop();
    // Looks for changes to fold.
    void wake();
    // The program's own connection waits for the file: a transaction that
    // indexes or folds notes is undone at once and tried again after a
    // pause. Folding a very long note can take seconds, and a save waiting
    // for it would keep the window waiting, or fail.
    void yieldFile();
    // Drops the index and builds it again: the search found it unreadable.
    void rebuild();
    // Compares the whole index with the notes now, and rebuilds it when
    // they differ; until the index has passed, it is not ready.
    void check();
    // The schema version of the file when the index was last found as this
    // version makes it and consistent with the notes; -1 while it is not.
    // A search that finds the file's schema version otherwise cannot trust
    // the index: a trigger may be missing.
    std::int64_t trustedSchema() const { return m_trustedSchema; }

private:
    enum class Step { Idle, Worked };

    void run(QString path);
    void maintain();
    Step step();
    Step build();
    // Whether yieldFile() may undo the transaction under way now; returns
    // whether it did since the last call.
    bool setYieldable(bool yieldable);
    Step fullCheck(bool untrusted);
    Step startEmpty(class SearchIndexTables &tables);
    void pause(int milliseconds);
    bool stopping();
    void setReady(bool ready);

    Listener m_listener;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wakeUp;
    bool m_stop = false;
    bool m_woken = false;
    bool m_rebuild = false;
    bool m_checkAsked = false;
    bool m_idleCheck = false; // the daily check, which the search does not wait for
    std::atomic<std::int64_t> m_trustedSchema{-1};
    sqlite3 *m_db = nullptr; // guarded by m_mutex, for stop()'s interrupt
    bool m_yieldable = false; // guarded by m_mutex: in build()'s work, before its commit
    bool m_yielded = false;   // guarded by m_mutex: interrupted by yieldFile()

    // Owned by the thread.
    QString m_path;
    class SearchIndexTables *m_tables = nullptr;
    bool m_ready = false;
    bool m_checkDue = false;      // no full check passed in the last day
    std::int64_t m_batch = 100;   // notes per transaction, tuned to its time
    std::int64_t m_total = -1;    // notes when the building started; -1: not building
    std::int64_t m_done = 0;      // notes indexed since then, with those before
};
