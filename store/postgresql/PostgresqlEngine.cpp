#include "store/postgresql/PostgresqlEngine.h"

#include "common/Failure.h"
#include "store/FoundNotes.h"
#include "store/postgresql/ConnectOptions.h"
#include "store/postgresql/PostgresqlCursor.h"

#include <QSqlDriver>
#include <QSqlError>

#include <libpq-fe.h>

namespace {

// PostgreSQL gives rows in no order of its own: each statement orders them
// as SQLite returns them, texts compared byte by byte (collation "C") and
// rows in stored order. Its LIKE takes a backslash as an escape and ILIKE
// folds every letter; lower() under "C" folds A-Z alone, and ESCAPE '' leaves
// a backslash itself, which is SQLite's LIKE.
const QString searchText = QStringLiteral(
    "select 编号, 标题 from 笔记 where (lower(标题 collate \"C\") like lower(? collate \"C\") escape '')"
    "or(lower(内容 collate \"C\") like lower(? collate \"C\") escape '') order by 编号");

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
    found.readFrom(*select(searchText, {pattern, pattern}));
}
