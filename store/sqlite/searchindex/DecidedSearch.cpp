#include "store/sqlite/searchindex/DecidedSearch.h"

#include "common/Failure.h"
#include "store/sqlite/searchindex/KeywordQuery.h"
#include "store/sqlite/searchindex/SearchIndexTables.h"

#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <memory>

namespace {

const char *const matchesText = R"(SELECT rowid FROM "笔记索引" WHERE "笔记索引" MATCH ?1 ORDER BY rowid)";
// A note named in the change table may differ from what the index holds of
// it, or hold a blob, which the index reads as text and LIKE does not.
const char *const pendingText = R"(SELECT DISTINCT "编号" FROM "笔记变更" WHERE "编号" IS NOT NULL ORDER BY "编号")";
// FilteredLike::name.
const char *const likedText = R"(SELECT 1 FROM "笔记" WHERE "编号" = ?1 AND quorvane_like(?2, "标题", "内容"))";

using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

}

DecidedSearch::DecidedSearch(sqlite3 *db, std::int64_t trustedSchema) : m_db(db), m_trustedSchema(trustedSchema)
{
}

void DecidedSearch::fail()
{
    throw Failure(QString::fromUtf8(sqlite3_errmsg(m_db)));
}

std::int64_t DecidedSearch::integer(const char *sql)
{
    sqlite3_stmt *prepared = nullptr;
    if (sqlite3_prepare_v2(m_db, sql, -1, &prepared, nullptr) != SQLITE_OK) {
        sqlite3_finalize(prepared);
        fail();
    }
    const Statement statement(prepared, &sqlite3_finalize);
    const int rc = sqlite3_step(prepared);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail();
    return rc == SQLITE_ROW ? sqlite3_column_int64(prepared, 0) : 0;
}

bool DecidedSearch::keysOf(std::vector<qint64> &keys, const char *sql, const QString &text, size_t most)
{
    sqlite3_stmt *prepared = nullptr;
    if (sqlite3_prepare_v2(m_db, sql, -1, &prepared, nullptr) != SQLITE_OK) {
        sqlite3_finalize(prepared);
        fail();
    }
    const Statement statement(prepared, &sqlite3_finalize);
    const QByteArray bytes = text.toUtf8();
    if (!text.isEmpty())
        sqlite3_bind_text(prepared, 1, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
    keys.clear();
    int rc;
    while ((rc = sqlite3_step(prepared)) == SQLITE_ROW) {
        if (keys.size() == most)
            return false;
        keys.push_back(sqlite3_column_int64(prepared, 0));
    }
    if (rc != SQLITE_DONE)
        fail();
    return true;
}

std::vector<qint64> DecidedSearch::liked(const std::vector<qint64> &keys, const QString &pattern)
{
    // One statement for every key, the pattern bound once: tens of
    // thousands of notes are looked at one by one.
    sqlite3_stmt *prepared = nullptr;
    if (sqlite3_prepare_v2(m_db, likedText, -1, &prepared, nullptr) != SQLITE_OK) {
        sqlite3_finalize(prepared);
        fail();
    }
    const Statement statement(prepared, &sqlite3_finalize);
    const QByteArray bytes = pattern.toUtf8();
    sqlite3_bind_text(prepared, 2, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
    std::vector<qint64> found;
    for (const qint64 key : keys) {
        sqlite3_bind_int64(prepared, 1, key);
        const int rc = sqlite3_step(prepared);
        if (rc == SQLITE_ROW)
            found.push_back(key);
        else if (rc != SQLITE_DONE)
            fail();
        sqlite3_reset(prepared);
    }
    return found;
}

DecidedSearch::Outcome DecidedSearch::find(const KeywordQuery &query, std::vector<qint64> &keys)
{
    if (m_trustedSchema < 0 || integer("PRAGMA schema_version") != m_trustedSchema
        || integer(SearchIndexTables::coveredThroughSql()) != SearchIndexTables::everything)
        return Outcome::NotCovered;
    // About as many notes as lie between the lowest key and the highest.
    const std::int64_t span = integer(R"(SELECT (SELECT max("编号") FROM "笔记") - (SELECT min("编号") FROM "笔记") + 1)");
    // Room for every note, taken up only as far as it is written: grown
    // step by step, the keys of a common character were copied and their
    // pages faulted in twice.
    keys.reserve(size_t(std::max<std::int64_t>(span, 0)));
    // Looked at one by one, a note costs about what three cost in the
    // scan's walk through the file: past a third of the notes, the keys
    // are not read on.
    const size_t most = query.isExact() ? keys.max_size() : size_t(std::max<std::int64_t>(span / 3, 0));
    if (!keysOf(keys, matchesText, query.matchExpression(), most)) {
        keys.clear();
        return Outcome::Scan;
    }
    std::vector<qint64> pending;
    keysOf(pending, pendingText);
    if (query.isExact()) {
        if (pending.empty())
            return Outcome::Found;
        std::vector<qint64> decided;
        decided.reserve(keys.size());
        std::set_difference(keys.begin(), keys.end(), pending.begin(), pending.end(), std::back_inserter(decided));
        const std::vector<qint64> pendingFound = liked(pending, query.pattern());
        keys.clear();
        std::merge(decided.begin(), decided.end(), pendingFound.begin(), pendingFound.end(), std::back_inserter(keys));
        return Outcome::Found;
    }
    std::vector<qint64> candidates;
    candidates.reserve(keys.size() + pending.size());
    std::set_union(keys.begin(), keys.end(), pending.begin(), pending.end(), std::back_inserter(candidates));
    keys.clear();
    if (candidates.empty())
        return Outcome::Found;
    if (qint64(candidates.size()) * 3 > span)
        return Outcome::Scan;
    const std::vector<qint64> found = liked(candidates, query.pattern());
    keys.assign(found.begin(), found.end());
    return Outcome::Found;
}
