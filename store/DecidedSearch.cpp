#include "store/DecidedSearch.h"

#include "common/Failure.h"
#include "store/EngineSelect.h"
#include "store/KeywordQuery.h"
#include "store/SearchIndexTables.h"

#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// Held open while the other reads run: the snapshot is the statement's.
const QString coveredText =
    QStringLiteral("select coalesce(已建到, -9223372036854775807 - 1) from 笔记索引状态");
const QString matchesText = QStringLiteral("select rowid from 笔记索引 where 笔记索引 match ? order by rowid");
// A note named in the change table may differ from what the index holds of
// it, or hold a blob, which the index reads as text and LIKE does not.
const QString pendingText =
    QStringLiteral("select distinct 编号 from 笔记变更 where 编号 is not null order by 编号");
// The lowest and the highest key: about as many notes as lie between.
const QString spanText = QStringLiteral("select min(编号) from 笔记 union all select max(编号) from 笔记");
// From the title index of a file made by this program; a full read of the
// notes on an older file that lacks it.
const QString untitledText = QStringLiteral("select 编号 from 笔记 where 标题 is null order by 编号");
const QString titleRangeText = QStringLiteral(
    "select 编号, 标题 from 笔记 where 编号 >= ? and 编号 <= ? order by 编号");
const QString titleText = QStringLiteral("select 标题 from 笔记 where 编号 = ?");

std::vector<qint64> keysOf(Connection &connection, const QString &sql, const QVariantList &values = {})
{
    std::vector<qint64> keys;
    EngineSelect select(connection, sql, values);
    while (select.next())
        keys.push_back(select.integer(0));
    return keys;
}

void readTitles(Connection &connection, std::span<const qint64> keys, FoundNotes::Titles &into)
{
    if (keys.empty())
        return;
    // A block of close keys (most of the notes hold a common character) is
    // read in one walk; scattered keys one by one.
    const qint64 first = keys.front();
    const qint64 last = keys.back();
    if (last - first < 4 * qint64(keys.size())) {
        EngineSelect select(connection, titleRangeText, {first, last});
        size_t at = 0;
        while (at < keys.size() && select.next()) {
            const qint64 key = select.integer(0);
            // A note gone since the search has no title.
            for (; at < keys.size() && keys[at] < key; ++at)
                into.append(std::nullopt);
            if (at < keys.size() && keys[at] == key) {
                into.append(select.text(1));
                ++at;
            }
        }
        for (; at < keys.size(); ++at)
            into.append(std::nullopt);
        return;
    }
    for (const qint64 key : keys) {
        EngineSelect select(connection, titleText, {key});
        into.append(select.next() ? select.text(0) : std::nullopt);
    }
}

}

DecidedSearch::DecidedSearch(Connection &connection, sqlite3 *db, std::weak_ptr<const void> alive)
    : m_connection(connection), m_db(db), m_alive(std::move(alive))
{
}

FoundNotes::TitleReader DecidedSearch::titleReader() const
{
    return [connection = &m_connection, alive = m_alive](std::span<const qint64> keys, FoundNotes::Titles &into) {
        if (alive.expired())
            throw Failure(QStringLiteral("The notes file is closed"));
        readTitles(*connection, keys, into);
    };
}

std::vector<qint64> DecidedSearch::liked(const std::vector<qint64> &keys, const QString &pattern)
{
    // One statement for every key, the pattern bound once: tens of
    // thousands of notes are looked at one by one.
    const QByteArray bytes = pattern.toUtf8();
    sqlite3_stmt *statement = nullptr;
    const auto fail = [&] {
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_finalize(statement);
        throw Failure(message);
    };
    if (sqlite3_prepare_v2(m_db, "select 1 from 笔记 where 编号 = ?1 and ((标题 like ?2)or(内容 like ?2))", -1,
                           &statement, nullptr)
        != SQLITE_OK)
        fail();
    sqlite3_bind_text(statement, 2, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
    std::vector<qint64> found;
    for (const qint64 key : keys) {
        sqlite3_bind_int64(statement, 1, key);
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW)
            found.push_back(key);
        else if (rc != SQLITE_DONE)
            fail();
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    return found;
}

DecidedSearch::Outcome DecidedSearch::find(const KeywordQuery &query, FoundNotes &found)
{
    EngineSelect snapshot(m_connection, coveredText, {});
    if (!snapshot.next() || snapshot.integer(0) != SearchIndexTables::everything)
        return Outcome::NotCovered;
    std::vector<qint64> keys = keysOf(m_connection, matchesText, {query.matchExpression()});
    const std::vector<qint64> pending = keysOf(m_connection, pendingText);
    if (query.isExact()) {
        if (!pending.empty()) {
            std::vector<qint64> decided;
            decided.reserve(keys.size());
            std::set_difference(keys.begin(), keys.end(), pending.begin(), pending.end(),
                                std::back_inserter(decided));
            const std::vector<qint64> pendingFound = liked(pending, query.pattern());
            keys.clear();
            std::merge(decided.begin(), decided.end(), pendingFound.begin(), pendingFound.end(),
                       std::back_inserter(keys));
        }
    } else {
        std::vector<qint64> candidates;
        candidates.reserve(keys.size() + pending.size());
        std::set_union(keys.begin(), keys.end(), pending.begin(), pending.end(), std::back_inserter(candidates));
        // Looked at one by one, a note costs about what three cost in the
        // scan's walk through the file.
        const std::vector<qint64> span = keysOf(m_connection, spanText);
        if (span.size() == 2 && qint64(candidates.size()) * 3 > span[1] - span[0] + 1)
            return Outcome::Scan;
        keys = liked(candidates, query.pattern());
    }
    const std::vector<qint64> untitled = keysOf(m_connection, untitledText);
    qsizetype firstWithoutTitle = qsizetype(keys.size());
    for (const qint64 key : untitled) {
        const auto at = std::lower_bound(keys.begin(), keys.end(), key);
        if (at != keys.end() && *at == key) {
            firstWithoutTitle = at - keys.begin();
            break;
        }
    }
    FoundNotes::Titles first;
    readTitles(m_connection, std::span<const qint64>(keys.data(), std::min(keys.size(), size_t(FoundNotes::titleBlock))),
               first);
    found.setKeys(std::move(keys), std::move(first), firstWithoutTitle, titleReader());
    return Outcome::Found;
}
