#include "store/sqlite/searchindex/DecidedSearch.h"

#include "common/Failure.h"
#include "store/sqlite/searchindex/KeywordQuery.h"
#include "store/sqlite/searchindex/MatchedKeys.h"
#include "store/sqlite/searchindex/SearchIndexTables.h"
#include "store/sqlite/searchindex/SnapshotReader.h"

#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>

namespace {

const char *const matchesText = R"(SELECT rowid FROM "笔记索引" WHERE "笔记索引" MATCH ?1 ORDER BY rowid)";
// MatchedKeys::name, called once: the first row's call collects them all.
const char *const termKeysText = R"(SELECT quorvane_keys("笔记索引", ?2) FROM "笔记索引" WHERE "笔记索引" MATCH ?1 LIMIT 1)";
// A note named in the change table may differ from what the index holds of
// it, or hold a blob, which the index reads as text and LIKE does not.
const char *const pendingText = R"(SELECT DISTINCT "编号" FROM "笔记变更" WHERE "编号" IS NOT NULL ORDER BY "编号")";
// FilteredLike::name. One statement walks every key, given as a JSON array
// in their order: looked at one statement step each, a note cost a fifth
// more, in opening the table again and seeking it from its root.
const char *const likedText = R"(SELECT n."编号" FROM json_each(?1) AS k CROSS JOIN "笔记" AS n ON n."编号" = k.value )"
                              R"(WHERE quorvane_like(?2, n."标题", n."内容"))";

}

DecidedSearch::DecidedSearch(sqlite3 *db, sqlite3 *mapped, std::int64_t trustedSchema)
    : m_db(db), m_mapped(mapped), m_trustedSchema(trustedSchema)
{
}

void DecidedSearch::fail(sqlite3 *db)
{
    throw Failure(QString::fromUtf8(sqlite3_errmsg(db)));
}

DecidedSearch::Statement DecidedSearch::prepare(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *prepared = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &prepared, nullptr) != SQLITE_OK) {
        sqlite3_finalize(prepared);
        fail(db);
    }
    return Statement(prepared, &sqlite3_finalize);
}

std::int64_t DecidedSearch::integer(const char *sql)
{
    const Statement statement = prepare(m_db, sql);
    sqlite3_stmt *const prepared = statement.get();
    const int rc = sqlite3_step(prepared);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail(m_db);
    return rc == SQLITE_ROW ? sqlite3_column_int64(prepared, 0) : 0;
}

bool DecidedSearch::keysOf(std::vector<qint64> &keys, const char *sql, const QString &text, size_t most)
{
    const Statement statement = prepare(m_db, sql);
    sqlite3_stmt *const prepared = statement.get();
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
        fail(m_db);
    return true;
}

bool DecidedSearch::termKeys(std::vector<qint64> &keys, const QString &term, size_t most)
{
    const Statement statement = prepare(m_db, termKeysText);
    sqlite3_stmt *const prepared = statement.get();
    const QByteArray bytes = term.toUtf8();
    keys.clear();
    MatchedKeys::Sink sink{&keys, most};
    sqlite3_bind_text(prepared, 1, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
    sqlite3_bind_pointer(prepared, 2, &sink, MatchedKeys::pointerType, nullptr);
    const int rc = sqlite3_step(prepared);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail(m_db);
    return !sink.tooMany;
}

std::vector<qint64> DecidedSearch::liked(const std::vector<qint64> &keys, const QString &pattern)
{
    // A note the search checks takes about three pages: up to a quarter of
    // `m_db`'s cache, which keeps the index's pages and the titles too.
    sqlite3 *const db = keys.size() * 4 <= size_t(SnapshotReader::cachePages) ? m_db : m_mapped;
    const Statement statement = prepare(db, likedText);
    sqlite3_stmt *const prepared = statement.get();
    std::string array;
    array.reserve(keys.size() * 8 + 2);
    array += '[';
    for (const qint64 key : keys) {
        if (array.size() > 1)
            array += ',';
        array += std::to_string(key);
    }
    array += ']';
    const QByteArray bytes = pattern.toUtf8();
    sqlite3_bind_text(prepared, 1, array.data(), int(array.size()), SQLITE_STATIC);
    sqlite3_bind_text(prepared, 2, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
    std::vector<qint64> found;
    int rc;
    while ((rc = sqlite3_step(prepared)) == SQLITE_ROW)
        found.push_back(sqlite3_column_int64(prepared, 0));
    if (rc != SQLITE_DONE)
        fail(db);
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
    const bool all = query.readsOneList() ? termKeys(keys, query.matchExpression(), most)
                                          : keysOf(keys, matchesText, query.matchExpression(), most);
    if (!all) {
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
