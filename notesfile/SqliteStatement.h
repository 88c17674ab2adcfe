#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// One statement on one of our own connections (see SqliteHandle), finalized
// whatever happens. Every failure of the engine throws SqliteError, whose
// code tells a lock held by another program from the rest.
class SqliteStatement {
public:
    SqliteStatement(sqlite3 *db, const char *sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    void bind(int index, qint64 value);
    void bind(int index, const QString &text);
    // The next row: false once there is none.
    bool next();

    bool isNull(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    // The bytes as stored; nullopt for NULL.
    std::optional<QByteArray> text(int column) const;
    // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
    int type(int column) const;

private:
    sqlite3_stmt *m_statement = nullptr;
};
