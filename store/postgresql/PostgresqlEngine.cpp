#include "store/postgresql/PostgresqlEngine.h"

#include "common/Failure.h"
#include "store/FoundNotes.h"
#include "store/postgresql/ConnectOptions.h"
#include "store/postgresql/KeywordGrams.h"
#include "store/postgresql/PostgresqlCursor.h"

#include <QSqlDriver>
#include <QSqlError>

#include <libpq-fe.h>

#include <algorithm>
#include <iterator>
#include <string>

namespace {

// PostgreSQL gives rows in no order of its own: each statement orders them
// as SQLite returns them, texts compared byte by byte (collation "C") and
// rows in stored order. Its LIKE takes a backslash as an escape and ILIKE
// folds every letter; lower() under "C" folds A-Z alone, and ESCAPE '' leaves
// a backslash itself, which is SQLite's LIKE.
const QString searchText = QStringLiteral(
    "select 编号, 标题 from 笔记 where (lower(标题 collate \"C\") like lower(? collate \"C\") escape '')"
    "or(lower(内容 collate \"C\") like lower(? collate \"C\") escape '') order by 编号");
// The same among the candidates the index gave. With many of them the
// server reads the table once and tries LIKE on the candidates alone.
const QString candidatesText = QStringLiteral(
    "select 编号, 标题 from 笔记 where 编号 = any(?::bigint[]) and ((lower(标题 collate \"C\") like lower(? collate \"C\") escape '')"
    "or(lower(内容 collate \"C\") like lower(? collate \"C\") escape '')) order by 编号");

// The candidates checked without lower()'s copy of every text read. A
// keyword with no letter A-Z or a-z finds the same notes in the texts as
// they are, by LIKE itself. One with such letters but without "%" and "_"
// is one run of characters, found by a regular expression that takes
// either case of each letter and every other character as itself; a very
// long one stays with lower(), as the expression grows with it.
const QString candidatesAsIsText = QStringLiteral(
    "select 编号, 标题 from 笔记 where 编号 = any(?::bigint[]) and ((标题 collate \"C\" like ? escape '')"
    "or(内容 collate \"C\" like ? escape '')) order by 编号");
const QString candidatesExpressionText = QStringLiteral(
    "select 编号, 标题 from 笔记 where 编号 = any(?::bigint[]) and ((标题 collate \"C\" ~ ?)"
    "or(内容 collate \"C\" ~ ?)) order by 编号");
constexpr qsizetype longestExpression = 256;

struct CandidateCheck {
    const QString &statement;
    QString test;
};

CandidateCheck candidateCheck(const QString &keyword)
{
    const auto isLetter = [](const QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    };
    const QString pattern = QLatin1Char('%') + keyword + QLatin1Char('%');
    if (std::none_of(keyword.begin(), keyword.end(), isLetter))
        return {candidatesAsIsText, pattern};
    if (keyword.contains(QLatin1Char('%')) || keyword.contains(QLatin1Char('_'))
        || keyword.size() > longestExpression)
        return {candidatesText, pattern};
    QString expression;
    for (const QChar c : keyword) {
        if (isLetter(c)) {
            expression += QLatin1Char('[') + c.toUpper() + c.toLower() + QLatin1Char(']');
        } else if (c.unicode() < 0x80 && !c.isDigit()) {
            // A backslash before any other ASCII character takes it as
            // itself in the server's expressions.
            expression += QLatin1Char('\\') + c;
        } else {
            expression += c;
        }
    }
    return {candidatesExpressionText, expression};
}

QString arrayLiteral(std::span<const qint64> keys)
{
    QString text;
    text.reserve(qsizetype(keys.size()) * 8 + 2);
    text += QLatin1Char('{');
    for (const qint64 key : keys) {
        if (text.size() > 1)
            text += QLatin1Char(',');
        text += QString::number(key);
    }
    return text + QLatin1Char('}');
}

}

PostgresqlEngine::PostgresqlEngine(QString uri) : m_uri(std::move(uri)), m_driver(QStringLiteral("QPSQL"))
{
}

PostgresqlEngine::~PostgresqlEngine()
{
    close();
}

bool PostgresqlEngine::isOpen() const
{
    return m_driver.isOpen() && PQstatus(handle()) == CONNECTION_OK;
}

PGconn *PostgresqlEngine::handle() const
{
    const QVariant handle = m_driver.database().driver()->handle();
    // The driver hands libpq's PGconn over under its struct name.
    Q_ASSERT(qstrcmp(handle.typeName(), "pg_conn*") == 0);
    return *static_cast<PGconn *const *>(handle.constData());
}

void PostgresqlEngine::ensureOpen()
{
    if (!isOpen())
        open();
}

// libpq reads the URI by its own rules, with its service files, ~/.pgpass
// and PG* variables (see postgresqlConnectOptions).
void PostgresqlEngine::open()
{
    QSqlDatabase db = m_driver.database();
    if (db.isOpen())
        db.close(); // lost: a new connection, not the old one's state
    db.setConnectOptions(postgresqlConnectOptions(m_uri, PostgresqlSession::connectDefaults()));
    m_session.reportWait(true);
    const bool opened = db.open();
    m_session.reportWait(false);
    if (!opened) {
        const QString message = PostgresqlSession::connectFailureMessage(DriverConnection::message(db.lastError()));
        db.close();
        throw Failure(message);
    }
    try {
        m_session.start(handle());
        // A database made by an earlier version has no search index until
        // its owner adds it; a role may lack the grant to read it. An index
        // made before the notes' ASCII runs were kept has no function to
        // read them; LIKE decides there, as before.
        PostgresQuery index = run(
            QStringLiteral("SELECT to_regprocedure('\"笔记_含字组\"(text[])') IS NOT NULL "
                           "AND coalesce(has_table_privilege(to_regclass('\"笔记字组\"'), 'SELECT'), false)"
                           "AND coalesce(has_table_privilege(to_regclass('\"笔记单字\"'), 'SELECT'), false),"
                           "to_regprocedure('\"笔记_含字母\"(text[], text)') IS NOT NULL"));
        const bool read = index.next();
        m_searchIndex = read && index.value(0).toBool();
        m_asciiRuns = m_searchIndex && index.value(1).toBool();
        m_fields.clear();
        for (const QString &table : {QStringLiteral("类别"), QStringLiteral("笔记")})
            fieldsOf(table);
    } catch (...) {
        db.close();
        throw;
    }
}

void PostgresqlEngine::close()
{
    m_driver.close();
}

QStringList PostgresqlEngine::fieldsOf(const QString &table)
{
    auto it = m_fields.constFind(table);
    if (it != m_fields.constEnd())
        return *it;
    QStringList fields = run(QStringLiteral("SELECT * FROM \"%1\" LIMIT 0").arg(table)).fieldNames();
    fields.removeAll(hiddenKey());
    m_fields.insert(table, fields);
    return fields;
}

PostgresQuery PostgresqlEngine::run(const QString &sql, const QVariantList &values)
{
    ensureOpen();
    PGconn *connection = handle();
    try {
        return PostgresQuery(connection, sql, values, &m_session);
    } catch (const Failure &) {
        // Lost on the way, or given up on: the next command connects
        // again, and the server rolls back what this one left open.
        if (PQstatus(connection) != CONNECTION_OK || m_session.lostConnection())
            close();
        throw;
    }
}

qint64 PostgresqlEngine::change(const QString &sql, const QVariantList &values)
{
    return run(sql, values).rowsAffected();
}

qint64 PostgresqlEngine::insertRow(const QString &sql, const QVariantList &values)
{
    PostgresQuery query = run(sql + QStringLiteral(" RETURNING \"%1\"").arg(hiddenKey()), values);
    query.next();
    return query.integer(0);
}

std::unique_ptr<RowCursor> PostgresqlEngine::select(const QString &sql, const QVariantList &values)
{
    return std::make_unique<PostgresqlCursor>(run(sql, values));
}

void PostgresqlEngine::beginImmediate()
{
    run(QStringLiteral("BEGIN"));
    try {
        run(QStringLiteral("LOCK TABLE \"类别\", \"笔记\" IN SHARE ROW EXCLUSIVE MODE"));
    } catch (...) {
        rollback();
        throw;
    }
}

void PostgresqlEngine::commit()
{
    run(QStringLiteral("COMMIT"));
}

void PostgresqlEngine::rollback()
{
    if (!isOpen())
        return;
    // Within the session's bound: a rollback that fails leaves the
    // connection closed, which rolls back too.
    try {
        run(QStringLiteral("ROLLBACK"));
    } catch (const Failure &) {
        close();
    }
}

const NoteDialect &PostgresqlEngine::dialect() const
{
    // Ordered as SQLite returns the rows (see searchText).
    static const NoteDialect dialect{
        QStringLiteral(" AND %1 IS NOT DISTINCT FROM ?"),
        QStringLiteral("select * from 笔记 where 类别=?"),
        QStringLiteral("select * from 笔记 where 类别=? order by 标题 collate \"C\", 编号"),
        QStringLiteral("select * from 笔记 where 标题=? order by 编号"),
        QStringLiteral("select * from 类别 where 类别=? order by 编号"),
        QStringLiteral("update 笔记 Set 类别=? where 类别=?"),
    };
    return dialect;
}

void PostgresqlEngine::findNotes(const QString &keyword, FoundNotes &found)
{
    const QString pattern = QLatin1Char('%') + keyword + QLatin1Char('%');
    ensureOpen();
    const KeywordGrams grams(keyword);
    if (!m_searchIndex || !grams.usesIndex()) {
        found.readFrom(*select(searchText, {pattern, pattern}));
        return;
    }
    // The index's answers and the titles read with them come from one
    // snapshot: a note another computer changes meanwhile is found as it
    // was, or as it is, never from parts of both.
    const bool ownTransaction = PQtransactionStatus(handle()) == PQTRANS_IDLE;
    if (ownTransaction)
        run(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    // A keyword of ASCII characters alone lies within one of a note's ASCII
    // runs, which the index's rows hold: they decide it as the pairs alone
    // decide a keyword of two characters.
    const bool byAsciiRuns = m_asciiRuns && !grams.isExact() && !grams.asciiRunPattern().isEmpty();
    const bool decided = grams.isExact() || byAsciiRuns;
    try {
        std::vector<qint64> &keys = found.keysToFill();
        if (!grams.characters().isEmpty())
            keysHoldingAll(grams.characters(), grams.characterCount(), keys);
        if (!grams.pairs().isEmpty()) {
            std::vector<qint64> holdingPairs;
            for (PostgresQuery notes =
                     byAsciiRuns ? run(QStringLiteral("select * from \"笔记_含字母\"(?::text[], ?)"),
                                       {grams.pairs(), grams.asciiRunPattern()})
                                 : run(QStringLiteral("select * from \"笔记_含字组\"(?::text[])"), {grams.pairs()});
                 notes.next();)
                holdingPairs.push_back(notes.integer(0));
            // In the order the rows lie in, which is nearly that of their keys.
            std::sort(holdingPairs.begin(), holdingPairs.end());
            if (!grams.characters().isEmpty()) {
                std::vector<qint64> holdingAll;
                std::set_intersection(keys.begin(), keys.end(), holdingPairs.begin(), holdingPairs.end(),
                                      std::back_inserter(holdingAll));
                holdingPairs.swap(holdingAll);
            }
            keys.swap(holdingPairs);
        }
        // Notes too long for the index to list, which LIKE reads every time.
        std::vector<qint64> tooLong;
        keysHoldingAll(QStringLiteral("{\"\"}"), 1, tooLong);
        if (!tooLong.empty()) {
            std::vector<qint64> more;
            if (decided) {
                const CandidateCheck check = candidateCheck(keyword);
                for (PostgresQuery liked = run(check.statement, {arrayLiteral(tooLong), check.test, check.test});
                     liked.next();)
                    more.push_back(liked.integer(0));
            } else {
                more.swap(tooLong);
            }
            std::vector<qint64> all;
            all.reserve(keys.size() + more.size());
            std::set_union(keys.begin(), keys.end(), more.begin(), more.end(), std::back_inserter(all));
            keys.swap(all);
        }
        if (!decided) {
            // Candidates in most of the notes (a common character and "_")
            // cost the scan's reading and their own list besides.
            PostgresQuery span(run(QStringLiteral("select coalesce(max(编号) - min(编号) + 1, 0) from 笔记")));
            const bool most = span.next() && qint64(keys.size()) * 2 > span.integer(0);
            const CandidateCheck check = candidateCheck(keyword);
            found.readFrom(most ? *select(searchText, {pattern, pattern})
                                : *select(check.statement, {arrayLiteral(keys), check.test, check.test}));
            if (ownTransaction)
                run(QStringLiteral("COMMIT"));
            return;
        }
        // The partial index "笔记_无标题" answers this at once.
        const qsizetype firstWithoutTitle = FoundNotes::firstWithoutTitleIn(
            keys, *select(QStringLiteral("select 编号 from 笔记 where 标题 is null order by 编号"), {}));
        FoundNotes::Titles first;
        readTitles(std::span<const qint64>(keys.data(), std::min(keys.size(), size_t(FoundNotes::titleBlock))),
                   first);
        found.setTitles(std::move(first), firstWithoutTitle,
                        [this, alive = std::weak_ptr<const char>(m_alive)](std::span<const qint64> block,
                                                                           FoundNotes::Titles &into) {
                            // Scrolling never connects again: a block left
                            // unread is asked for again, and shows nothing
                            // meanwhile.
                            if (!alive.expired() && isOpen())
                                readTitles(block, into);
                        });
        if (ownTransaction)
            run(QStringLiteral("COMMIT"));
    } catch (...) {
        found.clear();
        if (ownTransaction)
            rollback();
        throw;
    }
}

void PostgresqlEngine::keysHoldingAll(const QString &characters, qsizetype count, std::vector<qint64> &keys)
{
    // Each character's bitmaps, 1,024 notes to a row, a few hundred bytes
    // even for a character most notes hold; the notes of a block are those
    // whose bit every character has set.
    PostgresQuery bitmaps =
        run(QStringLiteral("select 段, 位图 from 笔记单字 where 字 = any(?::text[]) order by 段"), {characters});
    bool more = bitmaps.next();
    std::string all;
    while (more) {
        const qint64 block = bitmaps.integer(0);
        qsizetype holding = 0;
        for (; more && bitmaps.integer(0) == block; more = bitmaps.next(), ++holding) {
            const QByteArrayView bits = bitmaps.text(1).value_or(QByteArrayView());
            if (holding == 0) {
                all.assign(bits.data(), size_t(bits.size()));
            } else {
                for (size_t bit = 0; bit < all.size() && bit < size_t(bits.size()); ++bit)
                    all[bit] = all[bit] == '1' && bits[qsizetype(bit)] == '1' ? '1' : '0';
            }
        }
        if (holding != count)
            continue;
        for (size_t bit = 0; bit < all.size(); ++bit) {
            if (all[bit] == '1')
                keys.push_back(block * 1024 + qint64(bit));
        }
    }
}

void PostgresqlEngine::readTitles(std::span<const qint64> keys, FoundNotes::Titles &into)
{
    if (keys.empty())
        return;
    PostgresQuery titles = run(QStringLiteral("select 编号, 标题 from 笔记 where 编号 = any(?::bigint[]) order by 编号"),
                               {arrayLiteral(keys)});
    // Both in the order of their keys; a note deleted since has no row.
    bool more = titles.next();
    for (const qint64 key : keys) {
        while (more && titles.integer(0) < key)
            more = titles.next();
        into.append(more && titles.integer(0) == key ? titles.text(1) : std::nullopt);
    }
}
