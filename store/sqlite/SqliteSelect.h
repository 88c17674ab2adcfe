#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

#include "store/PostgresQuery.h"

class Connection;
struct sqlite3;
struct sqlite3_stmt;

// Statements of the engine's own, each prepared once per text and kept
// while the connection stays open: the main tree runs the same select once
// per category. The connection clears them before it closes, as the engine
// cannot close a connection that still has statements.
class EngineStatements {
public:
    EngineStatements() = default;
    ~EngineStatements() { clear(); }
    EngineStatements(const EngineStatements &) = delete;
    EngineStatements &operator=(const EngineStatements &) = delete;

    // The statement for `sql`, prepared if none is idle; it leaves the cache
    // while it is used. Throws Failure with the engine's message.
    sqlite3_stmt *take(sqlite3 *db, const QString &sql);
    // Resets the statement and keeps it for the next use of the same text.
    void giveBack(const QString &sql, sqlite3_stmt *statement);
    void clear();

private:
    QHash<QString, sqlite3_stmt *> m_idle;
};

// One select run through the engine's own interface. QSqlQuery has the
// engine convert every text to UTF-16 and copies each row into a cache of
// variants before it is read; the main tree reads 100,000 titles per
// reload, and here each value is decoded once, as the reader takes it.
// Values are bound and read as QSqlQuery binds and reads them, and every
// failure carries the engine's message. On the PostgreSQL store the select
// runs through libpq on the driver's connection (PostgresQuery).
class EngineSelect {
public:
    EngineSelect(Connection &connection, const QString &sql, const QVariantList &values);
    ~EngineSelect();
    EngineSelect(const EngineSelect &) = delete;
    EngineSelect &operator=(const EngineSelect &) = delete;

    // Moves to the next row; false after the last.
    bool next();
    qint64 integer(int column) const;
    QVariant value(int column) const;
    // What value(column) reads as text, in UTF-8, without making a string
    // of it: in place, good until the next row. None for no value.
    std::optional<QByteArrayView> text(int column);

private:
    void bind(int index, const QVariant &value);
    [[noreturn]] void fail() const;

    EngineStatements &m_statements;
    QString m_sql;
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_statement = nullptr;
    std::optional<PostgresQuery> m_postgresql;
    QByteArray m_converted; // a value that is not text, as text
};
