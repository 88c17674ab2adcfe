/*
 * Opens a raw SQLite connection in the requested mode and turns every non-OK result into a thrown
 * SqliteError; the one-shot helpers run a statement through SqliteStatement and read its first
 * column.
 */
#include "notesfile/SqliteHandle.h"

#include "notesfile/SqliteStatement.h"

#include <QFile>

#include <sqlite3.h>

SqliteHandle::SqliteHandle(const QString &path, Mode mode) : m_path(path)
{
    int flags = SQLITE_OPEN_READONLY;
    if (mode == Mode::ReadWrite)
        flags = SQLITE_OPEN_READWRITE;
    else if (mode == Mode::Create)
        flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
    // A handle may come back even on failure; its message and extended code are preferred, and it
    // is closed here because the destructor will not run after a throwing constructor.
    if (rc != SQLITE_OK) {
        const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db))
                                     : QString::fromUtf8(sqlite3_errstr(rc));
        const int code = m_db ? sqlite3_extended_errcode(m_db) : rc;
        sqlite3_close(m_db);
        m_db = nullptr;
        throw SqliteError(code, message);
    }
    // With extended codes switched on, SqliteError::code masks them back to the primary code with
    // & 0xff; for example, SQLITE_IOERR_READ (266) gives SQLITE_IOERR (10).
    sqlite3_extended_result_codes(m_db, 1);
}

SqliteHandle::~SqliteHandle()
{
    sqlite3_close(m_db);
}

void SqliteHandle::exec(const char *sql)
{
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail();
}

qint64 SqliteHandle::integer(const char *sql)
{
    SqliteStatement statement(m_db, sql);
    // An empty result gives 0, which looks the same as a stored zero.
    return statement.next() ? statement.integer(0) : 0;
}

QStringList SqliteHandle::texts(const char *sql)
{
    SqliteStatement statement(m_db, sql);
    QStringList rows;
    while (statement.next())
        rows << QString::fromUtf8(statement.text(0).value_or(QByteArray()));
    return rows;
}

qint64 SqliteHandle::dataVersion()
{
    return integer("PRAGMA data_version");
}

void SqliteHandle::setBusyTimeout(int milliseconds)
{
    sqlite3_busy_timeout(m_db, milliseconds);
}

void SqliteHandle::fail() const
{
    fail(m_db);
}

void SqliteHandle::fail(sqlite3 *db)
{
    throw SqliteError(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
}
