#include "store/sqlite/searchindex/IndexVerdict.h"

#include "common/Failure.h"
#include "store/sqlite/searchindex/SearchIndexTables.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Sorted keys, asked about mostly in ascending order: the walk goes on from
// where the last question left it.
class KeySet {
public:
    std::vector<std::int64_t> keys;

    bool contains(std::int64_t key)
    {
        if (m_at > 0 && keys[m_at - 1] >= key)
            m_at = size_t(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin());
        while (m_at < keys.size() && keys[m_at] < key)
            ++m_at;
        return m_at < keys.size() && keys[m_at] == key;
    }

private:
    size_t m_at = 0;
};

// The engine's message as the function's failure; false.
bool failed(sqlite3_context *context)
{
    sqlite3_result_error(context, sqlite3_errmsg(sqlite3_context_db_handle(context)), -1);
    return false;
}

class Verdicts {
public:
    // Reads what the verdicts rest on; false, with the function's failure
    // set, when the engine fails.
    bool read(sqlite3_context *context, sqlite3_value *query)
    {
        sqlite3 *db = sqlite3_context_db_handle(context);
        sqlite3_stmt *statement = nullptr;
        const auto keys = [&](const char *sql, sqlite3_value *value, std::vector<std::int64_t> &into) {
            int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
            if (rc == SQLITE_OK && value)
                rc = sqlite3_bind_value(statement, 1, value);
            while (rc == SQLITE_OK && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
                into.push_back(sqlite3_column_int64(statement, 0));
                rc = SQLITE_OK;
            }
            const bool done = rc == SQLITE_DONE;
            if (!done)
                failed(context);
            sqlite3_finalize(statement);
            return done;
        };
        std::vector<std::int64_t> covered;
        if (!keys(R"(SELECT rowid FROM "笔记索引" WHERE "笔记索引" MATCH ?1)", query, m_matches.keys)
            || !keys(R"(SELECT "编号" FROM "笔记变更" ORDER BY "编号")", nullptr, m_pending.keys)
            || !keys(SearchIndexTables::coveredThroughSql(), nullptr, covered))
            return false;
        // The full-text engine gives its rows in key order already.
        if (!std::is_sorted(m_matches.keys.begin(), m_matches.keys.end()))
            std::sort(m_matches.keys.begin(), m_matches.keys.end());
        m_covered = covered.size() == 1 ? covered.front() : SearchIndexTables::nothing;
        return true;
    }

    IndexVerdict::Verdict of(std::int64_t key)
    {
        if (m_covered == SearchIndexTables::nothing || key > m_covered || m_pending.contains(key))
            return IndexVerdict::Unknown;
        return m_matches.contains(key) ? IndexVerdict::Match : IndexVerdict::NoMatch;
    }

private:
    KeySet m_matches;
    KeySet m_pending;
    std::int64_t m_covered = SearchIndexTables::nothing;
};

void verdict(sqlite3_context *context, int, sqlite3_value **arguments)
{
    const std::int64_t key = sqlite3_value_int64(arguments[1]);
    if (auto *kept = static_cast<Verdicts *>(sqlite3_get_auxdata(context, 0))) {
        sqlite3_result_int(context, kept->of(key));
        return;
    }
    auto verdicts = std::make_unique<Verdicts>();
    if (!verdicts->read(context, arguments[0]))
        return;
    sqlite3_result_int(context, verdicts->of(key));
    // Kept while the statement runs, unless the engine drops it: then it
    // is read again for the next note.
    sqlite3_set_auxdata(context, 0, verdicts.release(), [](void *kept) { delete static_cast<Verdicts *>(kept); });
}

}

void IndexVerdict::registerWith(sqlite3 *db)
{
    if (sqlite3_create_function_v2(db, name, 2, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, &verdict, nullptr, nullptr,
                                   nullptr)
        != SQLITE_OK)
        throw Failure(QString::fromUtf8(sqlite3_errmsg(db)));
}
