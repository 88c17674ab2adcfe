#include "store/sqlite/searchindex/SnapshotReader.h"

#include "common/Failure.h"
#include "store/sqlite/searchindex/BigramTokenizer.h"
#include "store/sqlite/searchindex/FilteredLike.h"
#include "store/sqlite/searchindex/MatchedKeys.h"

#include <sqlite3.h>

#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace {

using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

// The first column of the first row of `sql`, as text; nothing when it
// fails.
std::optional<QByteArray> firstValue(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *prepared = nullptr;
    const int prepareRc = sqlite3_prepare_v2(db, sql, -1, &prepared, nullptr);
    const Statement statement(prepared, &sqlite3_finalize);
    if (prepareRc != SQLITE_OK || sqlite3_step(prepared) != SQLITE_ROW)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(prepared, 0)));
}

}

SnapshotReader::SnapshotReader(const QString &path)
{
    sqlite3 *opened = nullptr;
    // Used on one thread only, the window's, like the engine's own
    // connection: the lock the engine otherwise takes around every call
    // cost a quarter of the search of a common character, which reads
    // 240,000 keys at 300,000 notes.
    const int openRc =
        sqlite3_open_v2(path.toUtf8().constData(), &opened, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(opened, &sqlite3_close);
    if (openRc != SQLITE_OK)
        return;
    // The pages a search reads are kept here from one search to the next,
    // until any program writes to the file. A search of a keyword in a few
    // hundred notes reads some two thousand pages.
    const std::string cacheSize = "PRAGMA cache_size = " + std::to_string(cachePages);
    for (const char *pragma : {"PRAGMA mmap_size = 0", cacheSize.c_str()})
        if (sqlite3_exec(db.get(), pragma, nullptr, nullptr, nullptr) != SQLITE_OK)
            return;
    try {
        BigramTokenizer::registerWith(db.get());
        FilteredLike::registerWith(db.get());
        MatchedKeys::registerWith(db.get());
    } catch (const Failure &) {
        return;
    }
    m_db = db.release();
}

SnapshotReader::~SnapshotReader()
{
    // Closed once the last statement prepared on it is, too.
    sqlite3_close_v2(m_db);
}

SnapshotReader::Shared::~Shared()
{
    if (m_db && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

SnapshotReader::Shared SnapshotReader::share(sqlite3 *main)
{
    if (!m_db || sqlite3_get_autocommit(main))
        return {};
    const std::optional<QByteArray> mainSchema = firstValue(main, "PRAGMA schema_version");
    if (!mainSchema || sqlite3_txn_state(main, "main") != SQLITE_TXN_READ)
        return {};
    const std::optional<QByteArray> journal = firstValue(main, "PRAGMA main.journal_mode");
    if (!journal || journal->compare("wal", Qt::CaseInsensitive) == 0)
        return {};
    if (sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        return {};
    Shared shared(m_db);
    // Takes the read lock; the same schema is one more sign of the same
    // snapshot.
    if (firstValue(m_db, "PRAGMA schema_version") != mainSchema)
        return {};
    return shared;
}

SnapshotReader::Shared SnapshotReader::read(sqlite3 *main)
{
    if (!sqlite3_get_autocommit(main))
        return share(main);
    if (!m_db || sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        return {};
    Shared shared(m_db);
    if (!firstValue(m_db, "PRAGMA schema_version"))
        return {};
    return shared;
}

bool SnapshotReader::fillCache()
{
    if (!m_db || m_pagesFilled >= cachePages)
        return false;
    // The titles first, then the full-text index, which every search reads
    // too. About seven pages a step, well under a millisecond from the
    // system's cache; each step goes on from the key the last one read,
    // should notes have been added or removed since.
    static const char *const steps[] = {
        R"(SELECT max("编号"), count("标题") FROM )"
        R"((SELECT "编号", "标题" FROM "笔记" WHERE "编号" > ?1 ORDER BY "编号" LIMIT 500))",
        R"(SELECT max(id), sum(length(CAST(block AS TEXT))) FROM )"
        R"((SELECT id, block FROM "笔记索引_data" WHERE id > ?1 ORDER BY id LIMIT 8))",
    };
    if (m_fillStep >= std::size(steps))
        return false;
    sqlite3_stmt *prepared = nullptr;
    const int prepareRc = sqlite3_prepare_v2(m_db, steps[m_fillStep], -1, &prepared, nullptr);
    const Statement statement(prepared, &sqlite3_finalize);
    if (prepareRc != SQLITE_OK)
        return false;
    sqlite3_bind_int64(prepared, 1, m_filledThrough.value_or(std::numeric_limits<qint64>::min()));
    int missed = 0;
    int highest = 0;
    sqlite3_db_status(m_db, SQLITE_DBSTATUS_CACHE_MISS, &missed, &highest, 1);
    if (sqlite3_step(prepared) != SQLITE_ROW)
        return false;
    if (sqlite3_column_type(prepared, 0) == SQLITE_NULL
        || sqlite3_column_int64(prepared, 0) == std::numeric_limits<qint64>::max()) {
        ++m_fillStep;
        m_filledThrough.reset();
    } else {
        m_filledThrough = sqlite3_column_int64(prepared, 0);
    }
    sqlite3_db_status(m_db, SQLITE_DBSTATUS_CACHE_MISS, &missed, &highest, 0);
    m_pagesFilled += missed;
    return m_pagesFilled < cachePages;
}
