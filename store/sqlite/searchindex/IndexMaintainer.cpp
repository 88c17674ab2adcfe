#include "store/sqlite/searchindex/IndexMaintainer.h"

#include "common/Failure.h"
#include "store/sqlite/searchindex/BigramTokenizer.h"
#include "store/sqlite/searchindex/IndexSnapshotCheck.h"
#include "store/sqlite/searchindex/SearchIndexTables.h"

#include <QElapsedTimer>

#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

namespace {

// How long one of the maintainer's transactions waits for another
// program's lock: half of what a command waits, as nobody waits for the
// index; it gives the file up and tries again after busyPauseMs.
constexpr int busyTimeoutMs = 5000;
constexpr int lockPollMs = 2;
// The work of one transaction: long enough that the index is written in
// few large pieces, each about once, short enough that a save waiting for
// the file is not kept long. Searches meanwhile read the file as before:
// the transaction's pages stay in its cache until the commit.
constexpr double transactionMs = 1000;
// While a file's index is built from nothing, each transaction leaves one
// segment that every search reads until later writes merge them: at
// 1000 ms, 111 of them for 300,000 notes, at 3000 ms 30. The program's own
// saves take the file from a transaction at once (yieldFile()); other
// programs wait well within the 5 s the README asks them to.
constexpr double buildTransactionMs = 3000;
constexpr int cacheKib = 65536;
// Left between two transactions, longer than the engine's busy handler
// sleeps between two attempts (100 ms at most), so that a writer waiting
// for the file gets it.
constexpr int pauseMs = 120;
// Before trying again when another program held the file too long.
constexpr int busyPauseMs = 1000;
// How often the whole index is compared with the notes, and how long
// nothing must have been asked of the maintainer before it does so.
constexpr std::int64_t checkIntervalSeconds = 24 * 60 * 60;
constexpr auto idleBeforeCheck = std::chrono::seconds(30);

std::int64_t now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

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
    m_checkAsked = false;
    m_idleCheck = false;
    m_trustedSchema = -1;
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

void IndexMaintainer::check()
{
    {
        std::lock_guard lock(m_mutex);
        m_checkAsked = true;
        m_idleCheck = false;
    }
    m_wakeUp.notify_all();
}

void IndexMaintainer::yieldFile()
{
    std::lock_guard lock(m_mutex);
    if (m_db && m_yieldable) {
        m_yielded = true;
        sqlite3_interrupt(m_db);
    }
}

bool IndexMaintainer::setYieldable(bool yieldable)
{
    std::lock_guard lock(m_mutex);
    m_yieldable = yieldable;
    return std::exchange(m_yielded, false);
}

bool IndexMaintainer::stopping()
{
    std::lock_guard lock(m_mutex);
    return m_stop;
}

void IndexMaintainer::pause(int milliseconds)
{
    std::unique_lock lock(m_mutex);
    m_wakeUp.wait_for(lock, std::chrono::milliseconds(milliseconds),
                      [this] { return m_stop || m_rebuild || m_checkAsked; });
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
    m_path = path;
    m_ready = false;
    m_checkDue = false;
    m_trustedSchema = -1;
    m_total = -1;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        m_listener.unavailable(QString::fromUtf8(sqlite3_errmsg(db)));
        sqlite3_close(db);
        return;
    }
    // Polls for the file as the program's own commands do, but not for as
    // long, and not once the maintainer is to stop: a program that holds the file would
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
            const bool yielded = setYieldable(false);
            if (error == SQLITE_BUSY || error == SQLITE_LOCKED || (yielded && error == SQLITE_INTERRUPT)) {
                // Smaller, so that saves made often still leave it time to
                // end a piece; grown again by the next that ends.
                if (yielded)
                    m_batch = std::max<std::int64_t>(10, m_batch / 2);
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
            // Without an index kept, the triggers would record every change,
            // old text included, for good.
            try {
                m_tables->exec("BEGIN IMMEDIATE");
                m_tables->drop();
                m_tables->exec("COMMIT");
            } catch (const Failure &) {
                m_tables->rollback();
            }
            m_listener.unavailable(failure.message());
            return;
        }
        if (done == Step::Worked) {
            pause(pauseMs);
            continue;
        }
        rebuilt = false;
        std::unique_lock lock(m_mutex);
        const auto asked = [this] { return m_stop || m_woken || m_rebuild || m_checkAsked; };
        if (m_ready && m_checkDue) {
            if (!m_wakeUp.wait_for(lock, idleBeforeCheck, asked)) {
                m_checkAsked = true;
                m_idleCheck = true;
            }
        } else {
            m_wakeUp.wait(lock, asked);
        }
        m_woken = false;
    }
}

IndexMaintainer::Step IndexMaintainer::step()
{
    SearchIndexTables &tables = *m_tables;
    bool rebuild = false;
    bool checkAsked = false;
    bool idleCheck = false;
    {
        std::lock_guard lock(m_mutex);
        rebuild = std::exchange(m_rebuild, false);
        checkAsked = m_checkAsked;
        idleCheck = m_idleCheck;
    }
    if (!rebuild) {
        // A look that takes no write lock: nothing to do is the common case.
        tables.exec("BEGIN");
        if (tables.presence() == SearchIndexTables::Presence::Ours
            && tables.coveredThrough() == SearchIndexTables::everything && tables.pendingChanges() == 0) {
            const std::int64_t schema = tables.schemaVersion();
            const std::optional<SearchIndexTables::Check> last = tables.lastCheck();
            const std::int64_t trusted = m_trustedSchema;
            // Changed while this program kept the index, or since its last
            // check: a trigger may have been dropped and made again, with
            // writes in between that nobody recorded.
            const bool changed = trusted >= 0 ? schema != trusted : last && last->schemaVersion != schema;
            if (checkAsked || changed) {
                tables.exec("COMMIT");
                return fullCheck(changed || !idleCheck);
            }
            const bool consistent = trusted == schema || tables.coversSameNotes();
            tables.exec("COMMIT");
            if (consistent) {
                m_checkDue = !last || now() - last->secondsSinceEpoch >= checkIntervalSeconds;
                m_trustedSchema = schema;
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

// The full-text engine's comparison of the whole index with the notes, on
// a snapshot so that nobody waits for it; an index that fails is rebuilt.
// `untrusted`: the schema changed or the check was asked for, and the
// search scans until it has passed.
IndexMaintainer::Step IndexMaintainer::fullCheck(bool untrusted)
{
    SearchIndexTables &tables = *m_tables;
    if (untrusted) {
        setReady(false);
        m_trustedSchema = -1;
    }
    const IndexSnapshotCheck::Result result =
        IndexSnapshotCheck::run(m_tables->handle(), m_path, [this] { return stopping(); });
    if (stopping())
        return Step::Worked;
    switch (result.outcome) {
    case IndexSnapshotCheck::Outcome::Damaged:
        rebuild();
        return Step::Worked;
    case IndexSnapshotCheck::Outcome::NotDone:
        // Without a snapshot (no room beside the file, written too
        // steadily): an index the search cannot trust is built anew, the
        // daily check waits for the next start.
        if (untrusted) {
            rebuild();
            return Step::Worked;
        }
        break;
    case IndexSnapshotCheck::Outcome::Passed: {
        tables.exec("BEGIN IMMEDIATE");
        if (tables.schemaVersion() != result.schemaVersion) {
            // Changed again since the snapshot: looked at anew.
            tables.exec("COMMIT");
            return Step::Worked;
        }
        m_trustedSchema = tables.recordCheck(now());
        tables.exec("COMMIT");
        break;
    }
    }
    {
        std::lock_guard lock(m_mutex);
        m_checkAsked = false;
        m_idleCheck = false;
    }
    m_checkDue = false;
    if (m_trustedSchema >= 0)
        setReady(true);
    return Step::Worked;
}

// Inside a write transaction: creates the empty index, ends the
// transaction, and the build goes on from the first note.
IndexMaintainer::Step IndexMaintainer::startEmpty(SearchIndexTables &tables)
{
    tables.create();
    m_total = tables.noteCount();
    m_done = 0;
    tables.exec("COMMIT");
    {
        // A check of the index dropped is moot.
        std::lock_guard lock(m_mutex);
        m_checkAsked = false;
        m_idleCheck = false;
    }
    m_trustedSchema = -1;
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
    setYieldable(true);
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
    setYieldable(false);
    tables.exec("COMMIT");
    if (covered != SearchIndexTables::everything) {
        m_done += indexed;
        m_total = std::max(m_total, m_done);
        if (indexed == 0)
            m_done = m_total;
        m_listener.progress(m_done, m_total);
        if (indexed == 0) {
            // Built: the next look checks it like any index found on start.
            m_trustedSchema = -1;
            m_total = -1;
            sqlite3_db_release_memory(m_tables->handle());
            // The build's page cache and token hash were freed on this
            // thread's own heap, which keeps them (about 100 MB) from the
            // system until it is trimmed.
            malloc_trim(0);
        }
    }
    const double elapsed = std::max(1.0, double(timer.nsecsElapsed()) / 1e6);
    const double target = indexed > 0 ? buildTransactionMs : transactionMs;
    m_batch = std::clamp<std::int64_t>(std::int64_t(double(m_batch) * target / elapsed), 10, 100000);
    return Step::Worked;
}
