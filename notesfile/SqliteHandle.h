#pragma once

#include "common/Failure.h"

#include <QString>
#include <QStringList>

struct sqlite3;

// A failure of the engine on one of our own connections, with its result
// code, so that a caller can tell a full disk from a damaged file.
class SqliteError : public Failure {
public:
    SqliteError(int code, const QString &message) : Failure(message), m_code(code) {}
    // The primary result code (SQLITE_FULL, SQLITE_CORRUPT, ...).
    int code() const { return m_code & 0xff; }

private:
    int m_code;
};

// A connection of its own to a database file through the engine's
// interface, apart from the program's connection: copies, checks, restores
// and exports use the engine's backup interface, which QtSql does not
// offer, and run off the window's thread. The file is never created unless
// asked for. Every failure throws SqliteError with the engine's message.
class SqliteHandle {
public:
    enum class Mode { ReadOnly, ReadWrite, Create };

    SqliteHandle(const QString &path, Mode mode);
    ~SqliteHandle();
    SqliteHandle(const SqliteHandle &) = delete;
    SqliteHandle &operator=(const SqliteHandle &) = delete;

    sqlite3 *get() const { return m_db; }
    const QString &path() const { return m_path; }

    void exec(const char *sql);
    // The first column of the first row as an integer.
    qint64 integer(const char *sql);
    // The first column of every row as text.
    QStringList texts(const char *sql);
    // SQLite only notices a changed file when a read begins; this value
    // differs between two calls when another connection committed between
    // them.
    qint64 dataVersion();
    void setBusyTimeout(int milliseconds);

    [[noreturn]] void fail() const;
    [[noreturn]] static void fail(sqlite3 *db);

private:
    QString m_path;
    sqlite3 *m_db = nullptr;
};
