#include "store/IndexMaintainer.h"

#include "common/Failure.h"
#include "store/BigramTokenizer.h"
#include "store/SearchIndexTables.h"

#include <QElapsedTimer>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

namespace {

// As long as the program's own connection waits for the file.
constexpr int busyTimeoutMs = 5000;
constexpr int lockPollMs = 2;
// The work of one transaction: long enough that the index is written in
// few large pieces, each about once, short enough that a save waiting for
// the file is not kept long. Searches meanwhile read the file as before:
// the transaction's pages stay in its cache until the commit.
constexpr double transactionMs = 1000;
constexpr int cacheKib = 65536;
// Left between two transactions, longer than the engine's busy handler
// sleeps between two attempts (100 ms at most), so that a writer waiting
// for the file gets it.
constexpr int pauseMs = 120;
// Before trying again when another program held the file too long.
constexpr int busyPauseMs = 1000;

}

IndexMaintainer::IndexMaintainer(Listener listener) : m_listener(std::move(listener))
{
}

IndexMaintainer::~IndexMaintainer()
{
    stop();
}

void IndexMaintainer::start(const QString &path)
{
    stop();
    m_thread = std::thread(&IndexMaintainer::run, this, path);
}

void IndexMaintainer::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        if (m_db)
            sqlite3_interrupt(m_db);
    }
    m_wakeUp.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_mutex);
    m_stop = false;
    m_woken = false;
    m_rebuild = false;
}

void IndexMaintainer::wake()
{
    {
        std::lock_guard lock(m_mutex);
        m_woken = true;
    }
    m_wakeUp.notify_all();
}

void IndexMaintainer::rebuild()
{
    {
        std::lock_guard lock(m_mutex);
        m_rebuild = true;
    }
    m_wakeUp.notify_all();
}

bool IndexMaintainer::stopping()
{
    std::lock_guard lock(m_mutex);
    return m_stop;
}

void IndexMaintainer::pause(int milliseconds)
{
    std::unique_lock lock(m_mutex);
    m_wakeUp.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_stop || m_rebuild; });
}

void IndexMaintainer::setReady(bool ready)
{
    if (ready == m_ready)
        return;
    m_ready = ready;
    m_listener.ready(ready);
}

void IndexMaintainer::run(QString path)
{
    m_verified = false;
    m_ready = false;
    m_total = -1;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        m_listener.unavailable(QString::fromUtf8(sqlite3_errmsg(db)));
        sqlite3_close(db);
        return;
    }
    // Waits for the file as the program's own connection does, but not
    // once the maintainer is to stop: a program that holds the file would
    // otherwise keep this one from quitting for as long.
    sqlite3_busy_handler(
        db,
        [](void *maintainer, int attempts) -> int {
            if (attempts * lockPollMs >= busyTimeoutMs || static_cast<IndexMaintainer *>(maintainer)->stopping())
                return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(lockPollMs));
            return 1;
        },
        this);
    try {
        BigramTokenizer::registerWith(db);
        SearchIndexTables tables(db);
        // As durable as the program's own writes: the index shares the file
        // with the notes.
        tables.exec("PRAGMA synchronous = EXTRA");
        // A transaction whose pages outgrow the cache writes some of them
        // twice, and locks the readers out until it ends.
        tables.exec(("PRAGMA cache_size = -" + std::to_string(cacheKib)).c_str());
        {
            std::lock_guard lock(m_mutex);
            m_db = db;
        }
        m_tables = &tables;
        maintain();
        m_tables = nullptr;
    } catch (const Failure &failure) {
        m_listener.unavailable(failure.message());
    }
    {
        std::lock_guard lock(m_mutex);
        m_db = nullptr;
    }
    sqlite3_close(db);
}

void IndexMaintainer::maintain()
{
    bool rebuilt = false;
    while (!stopping()) {
        Step done = Step::Idle;
        try {
            done = step();
        } catch (const Failure &failure) {
            const int error = m_tables->lastError();
            m_tables->rollback();
            if (stopping())
                return;
            if (error == SQLITE_BUSY || error == SQLITE_LOCKED) {
                pause(busyPauseMs);
                continue;
            }
            // An index the engine cannot read or change as it is (damaged,
            // parts of it dropped) is built anew, once.
            if (!std::exchange(rebuilt, true)) {
                rebuild();
                continue;
            }
            setReady(false);
            m_listener.unavailable(failure.message());
            return;
        }
        if (done == Step::Worked) {
            pause(pauseMs);
            continue;
        }
        rebuilt = false;
        std::unique_lock lock(m_mutex);
        m_wakeUp.wait(lock, [this] { return m_stop || m_woken || m_rebuild; });
        m_woken = false;
    }
}

IndexMaintainer::Step IndexMaintainer::step()
{
    SearchIndexTables &tables = *m_tables;
    bool rebuild = false;
    {
        std::lock_guard lock(m_mutex);
        rebuild = std::exchange(m_rebuild, false);
    }
    if (!rebuild) {
        // A look that takes no write lock: nothing to do is the common case.
        tables.exec("BEGIN");
        bool consistent = false;
        if (tables.presence() == SearchIndexTables::Presence::Ours
            && tables.coveredThrough() == SearchIndexTables::everything && tables.pendingChanges() == 0) {
            consistent = m_verified || tables.coversSameNotes();
            tables.exec("COMMIT");
            if (consistent) {
                m_verified = true;
                setReady(true);
                return Step::Idle;
            }
        } else {
            tables.exec("COMMIT");
            return build();
        }
    }
    // Rebuilt from nothing: asked for, or the index and the notes differ.
    tables.exec("BEGIN IMMEDIATE");
    tables.drop();
    return startEmpty(tables);
}

// Inside a write transaction: creates the empty index, ends the
// transaction, and the build goes on from the first note.
IndexMaintainer::Step IndexMaintainer::startEmpty(SearchIndexTables &tables)
{
    tables.create();
    m_total = tables.noteCount();
    m_done = 0;
    tables.exec("COMMIT");
    m_verified = true;
    setReady(false);
    m_listener.progress(0, m_total);
    return Step::Worked;
}

IndexMaintainer::Step IndexMaintainer::build()
{
    SearchIndexTables &tables = *m_tables;
    QElapsedTimer timer;
    timer.start();
    tables.exec("BEGIN IMMEDIATE");
    switch (tables.presence()) {
    case SearchIndexTables::Presence::Foreign:
        tables.drop();
        [[fallthrough]];
    case SearchIndexTables::Presence::Absent:
        return startEmpty(tables);
    case SearchIndexTables::Presence::Ours:
        break;
    }
    const std::int64_t covered = tables.coveredThrough();
    std::int64_t indexed = 0;
    if (covered != SearchIndexTables::everything) {
        if (m_total < 0) { // building on where an earlier run stopped
            m_total = tables.noteCount();
            m_done = covered == SearchIndexTables::nothing ? 0 : tables.notesThrough(covered);
        }
        setReady(false);
        // Each time: a transaction undone undoes the setting with it.
        tables.setBuilding(true);
        tables.fold(m_batch);
        indexed = tables.indexNext(m_batch);
        if (indexed == 0)
            tables.setBuilding(false);
    } else {
        tables.fold(m_batch);
    }
    tables.exec("COMMIT");
    if (covered != SearchIndexTables::everything) {
        m_done += indexed;
        m_total = std::max(m_total, m_done);
        if (indexed == 0)
            m_done = m_total;
        m_listener.progress(m_done, m_total);
        if (indexed == 0) {
            // Built: the next look checks it like any index found on start.
            m_verified = false;
            m_total = -1;
            sqlite3_db_release_memory(m_db);
        }
    }
    const double elapsed = std::max(1.0, double(timer.nsecsElapsed()) / 1e6);
    m_batch = std::clamp<std::int64_t>(std::int64_t(double(m_batch) * transactionMs / elapsed), 10, 100000);
    return Step::Worked;
}
