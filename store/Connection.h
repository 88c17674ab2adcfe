#pragma once

#include "store/EngineSelect.h"
#include "store/PostgresQuery.h"
#include "store/PostgresqlSession.h"
#include "store/StoreLocation.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

class QSqlQuery;
class SearchIndex;

// The connection to the note database: the file "秘书.mdb", or a PostgreSQL
// database (see StoreLocation). The file name is resolved against the
// working directory each time the connection opens; the file is never
// created. While closed, every user of the connection opens it first
// (ensureOpen), so a failure to open is retried by the next command; a
// PostgreSQL connection that the server or the network lost counts as
// closed once a statement has found it lost.
class Connection {
public:
    // Throws Failure with the engine's message when its driver cannot be
    // loaded; the store itself is not touched here.
    explicit Connection(QString location = StoreLocation::chosen());
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Opens the file if closed; throws Failure with the engine's message.
    void ensureOpen();
    void close();
    bool isOpen() const;

    // The fields of a table, in stored order, without the hidden key.
    QStringList fieldsOf(const QString &table);

    StoreLocation::Engine engine() const { return m_location.engine(); }
    bool isPostgresql() const { return engine() == StoreLocation::Engine::Postgresql; }

    // Runs a statement of the SQLite store with bound values; throws
    // Failure with the engine's message. The query is left positioned
    // before its first row.
    QSqlQuery run(const QString &sql, const QVariantList &values = {});
    // Runs a statement of the PostgreSQL store; throws Failure with the
    // server's message.
    PostgresQuery runPostgresql(const QString &sql, const QVariantList &values = {});

    // Either store: runs an INSERT, UPDATE or DELETE and returns the number
    // of rows it changed.
    qint64 change(const QString &sql, const QVariantList &values);
    // Either store: runs an INSERT of one row and returns its hidden key.
    qint64 insertRow(const QString &sql, const QVariantList &values);

    // The engine's own handle, opening the connection first: large results
    // are read through it without QSqlQuery's conversion of every value.
    sqlite3 *handle();
    // The statements prepared on that handle, cleared when it closes.
    EngineStatements &statements() { return m_statements; }

    // A transaction that reads before it writes: taken with the write lock
    // from the start, so two running copies never deadlock on an upgrade.
    // On PostgreSQL the lock is on both tables, in one order: writes of
    // single rows wait for it, and a rename sees every note saved before it.
    void beginImmediate();
    void commit();
    void rollback();

    static QString hiddenKey() { return QStringLiteral("编号"); }

    // The keyword search, with the file's search index.
    SearchIndex &searchIndex() { return *m_searchIndex; }

    // The server's session: its bounds, its wait report, and whether the
    // database has the server's search index (as of the last connect).
    PostgresqlSession &postgresqlSession() { return m_session; }

private:
    void open();
    void openPostgresql(QSqlDatabase &db);
    [[noreturn]] void fail(const class QSqlError &error) const;
    struct pg_conn *postgresqlHandle() const;

    StoreLocation m_location;
    QString m_connectionName;
    QHash<QString, QStringList> m_fields;
    EngineStatements m_statements;
    std::unique_ptr<SearchIndex> m_searchIndex;
    PostgresqlSession m_session;
    // Since when the current command waits for another program's lock.
    QElapsedTimer m_lockWait;
};
