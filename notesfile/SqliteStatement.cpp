/*
 * Wraps one prepared statement: the constructor prepares it, bind and next drive it, and the
 * column getters read the current row, which is valid only after next returned true.
 */
#include "notesfile/SqliteStatement.h"

#include "notesfile/SqliteHandle.h"

#include <sqlite3.h>

SqliteStatement::SqliteStatement(sqlite3 *db, const char *sql)
{
    // Length -1 reads `sql` up to its terminating zero; a failed prepare is finalized before
    // throwing, since a throwing constructor skips the destructor.
    if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_statement);
        SqliteHandle::fail(db);
    }
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

void SqliteStatement::bind(int index, qint64 value)
{
    if (sqlite3_bind_int64(m_statement, index, value) != SQLITE_OK)
        SqliteHandle::fail(sqlite3_db_handle(m_statement));
}

void SqliteStatement::bind(int index, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because `bytes` dies when this
    // method returns.
    if (sqlite3_bind_text(m_statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        SqliteHandle::fail(sqlite3_db_handle(m_statement));
}

bool SqliteStatement::next()
{
    const int rc = sqlite3_step(m_statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        SqliteHandle::fail(sqlite3_db_handle(m_statement));
    return rc == SQLITE_ROW;
}

bool SqliteStatement::isNull(int column) const
{
    return type(column) == SQLITE_NULL;
}

qint64 SqliteStatement::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

double SqliteStatement::real(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

std::optional<QByteArray> SqliteStatement::text(int column) const
{
    if (isNull(column))
        return std::nullopt;
    // The text pointer is fetched before sqlite3_column_bytes, so that the byte count refers to
    // the value as converted to text.
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return QByteArray(bytes, sqlite3_column_bytes(m_statement, column));
}

int SqliteStatement::type(int column) const
{
    return sqlite3_column_type(m_statement, column);
}
