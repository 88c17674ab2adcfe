#include "store/sqlite/searchindex/SearchIndex.h"

#include "common/Failure.h"
#include "store/sqlite/searchindex/BigramTokenizer.h"
#include "store/sqlite/searchindex/DecidedSearch.h"
#include "store/sqlite/searchindex/FilteredLike.h"
#include "store/sqlite/searchindex/IndexVerdict.h"
#include "store/sqlite/searchindex/KeywordQuery.h"
#include "store/sqlite/searchindex/MatchedKeys.h"
#include "store/sqlite/searchindex/SearchIndexTables.h"

#include <QTimer>

#include <sqlite3.h>

namespace {

const QString scanText = QStringLiteral("select 编号, 标题 from 笔记 where (标题 like ?)or(内容 like ?)");

// The candidates: the notes whose index tokens answer the query, every
// note named in the change table, and every note past the key up to which
// the index covers them; LIKE decides among them. The statement reads the
// index's state itself, in the same snapshot as the notes, so that no
// moment of another program's fold or rebuild can make it miss a note. The
// titles come from an index of the keys, which holds them far more densely
// than the notes' own pages. The rows come in key order, the order
// in which the scan reads the table. Should the file's schema differ from
// the one the index was last found right in (a trigger dropped, the index
// made anew by another program), every note is a candidate. Both are one
// bound on the keys, so that the engine seeks instead of walking them.
const QString candidateText = QStringLiteral(
    "select 编号, 标题 from 笔记 indexed by 笔记_编号_标题 where 编号 in ("
    "select rowid from 笔记索引 where 笔记索引 match ?1 "
    "union all select 编号 from 笔记变更 "
    "union all select 编号 from 笔记 where 编号 >= "
    "case when (select schema_version from pragma_schema_version) <> ?4 then %1 "
    "else coalesce((select 已建到 + 1 from 笔记索引状态), %1) end) "
    "and ((标题 like ?2)or(内容 like ?3)) order by 编号").arg(QLatin1String(SearchIndexTables::nothingSql));

// When the tokens decide alone, the index's verdict on each note, in one
// walk through the keys and titles; LIKE reads only the notes it cannot
// tell about.
const QString exactText = QStringLiteral(
    "select 编号, 标题 from 笔记 indexed by 笔记_编号_标题 where "
    "case when (select schema_version from pragma_schema_version) <> ?4 then ((标题 like ?2)or(内容 like ?3)) "
    "else case quorvane_index_verdict(?1, 编号) "
    "when 2 then 1 when 1 then ((标题 like ?2)or(内容 like ?3)) else 0 end end order by 编号");

}

SearchIndex::SearchIndex()
    : m_maintainer({
          [this](std::int64_t done, std::int64_t total) { deliver([=, this] { Q_EMIT buildProgress(done, total); }); },
          [this](bool ready) {
              deliver([=, this] {
                  m_ready = ready;
                  Q_EMIT readyChanged(ready);
              });
          },
          [this](const QString &reason) { deliver([=, this] { Q_EMIT unavailable(reason); }); },
      })
{
}

void SearchIndex::deliver(std::function<void()> news)
{
    // Queued to this object's thread, and dropped when the file or the
    // index it was about has been let go since.
    QMetaObject::invokeMethod(
        this,
        [this, attachment = m_attachment.load(), news = std::move(news)] {
            if (attachment == m_attachment)
                news();
        },
        Qt::QueuedConnection);
}

SearchIndex::~SearchIndex()
{
    detach();
}

void SearchIndex::attach(sqlite3 *db, const QString &path)
{
    detach();
    try {
        BigramTokenizer::registerWith(db);
        IndexVerdict::registerWith(db);
        FilteredLike::registerWith(db);
        MatchedKeys::registerWith(db);
    } catch (const Failure &failure) {
        Q_EMIT unavailable(failure.message());
        return;
    }
    m_db = db;
    m_reader = std::make_unique<SnapshotReader>(path);
    m_changesSeen = sqlite3_total_changes64(db);
    ++m_attachment;
    m_maintainer.start(path);
}

void SearchIndex::detach()
{
    m_maintainer.stop();
    ++m_attachment;
    m_reader.reset();
    m_db = nullptr;
    m_ready = false;
}

void SearchIndex::rebuild()
{
    if (!m_db)
        return;
    // News sent before this is about the index being dropped.
    ++m_attachment;
    m_ready = false;
    m_maintainer.rebuild();
}

void SearchIndex::check()
{
    if (!m_db)
        return;
    // News sent before this is about the index before the check.
    ++m_attachment;
    m_ready = false;
    m_maintainer.check();
}

void SearchIndex::statementRan()
{
    if (!m_db)
        return;
    const qint64 changes = sqlite3_total_changes64(m_db);
    if (changes != m_changesSeen && sqlite3_get_autocommit(m_db)) {
        m_changesSeen = changes;
        m_maintainer.wake();
    }
}

SearchIndex::Statement SearchIndex::scanStatement(const QString &keyword)
{
    const QString pattern = QLatin1Char('%') + keyword + QLatin1Char('%');
    return {scanText, {pattern, pattern}, false};
}

SearchIndex::Statement SearchIndex::filteredScanStatement(const QString &keyword)
{
    return {QStringLiteral("select 编号, 标题 from 笔记 where %1(?, 标题, 内容)").arg(QLatin1String(FilteredLike::name)),
            {QLatin1Char('%') + keyword + QLatin1Char('%')},
            false};
}

SearchIndex::Statement SearchIndex::statementFor(const QString &keyword) const
{
    if (!m_ready || !m_db)
        return scanStatement(keyword);
    const KeywordQuery query(keyword);
    // A pattern the engine refuses must fail as the scan fails: on the
    // first note, not on the first candidate.
    const bool tooLong = query.pattern().toUtf8().size() > sqlite3_limit(m_db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
    if (query.matchExpression().isEmpty() || tooLong)
        return scanStatement(keyword);
    return {query.isExact() ? exactText : candidateText,
            {query.matchExpression(), query.pattern(), query.pattern(), qint64(m_maintainer.trustedSchema())},
            true};
}

SearchIndex::Answer SearchIndex::findKeys(const QString &keyword, std::vector<qint64> &keys)
{
    if (!m_db)
        return Answer::Statement;
    // Read where the reader shares main's snapshot: main itself otherwise.
    const SnapshotReader::Shared shared = m_reader->share(m_db);
    sqlite3 *db = shared.handle() ? shared.handle() : m_db;
    switch (DecidedSearch(db, m_db, m_maintainer.trustedSchema()).find(KeywordQuery(keyword), keys)) {
    case DecidedSearch::Outcome::Found:
        return Answer::Keys;
    case DecidedSearch::Outcome::Scan:
        return Answer::Scan;
    case DecidedSearch::Outcome::NotCovered:
        break;
    }
    // The statement serves only while another program's rebuild is under
    // way, or the file's schema changed since the index was last trusted.
    return Answer::Statement;
}

SnapshotReader::Shared SearchIndex::reader()
{
    return m_reader ? m_reader->read(m_db) : SnapshotReader::Shared();
}

void SearchIndex::fillReaderCache()
{
    if (!m_reader || !m_reader->fillCache())
        return;
    QTimer::singleShot(0, this, [this, attachment = m_attachment.load()] {
        if (attachment == m_attachment)
            fillReaderCache();
    });
}

void SearchIndex::yieldFile()
{
    m_maintainer.yieldFile();
}

void SearchIndex::searched()
{
    if (m_db)
        m_maintainer.wake();
}
