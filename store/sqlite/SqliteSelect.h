#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

#include "store/RowCursor.h"

struct sqlite3;
struct sqlite3_stmt;

// Statements of the engine's own, each prepared once per text and kept
// while the connection stays open: the main tree runs the same select once
// per category. The connection clears them before it closes, as the engine
// cannot close a connection that still has statements.
class SqliteStatements {
public:
    SqliteStatements() = default;
    ~SqliteStatements() { clear(); }
    SqliteStatements(const SqliteStatements &) = delete;
    SqliteStatements &operator=(const SqliteStatements &) = delete;

    // The statement for `sql`, prepared if none is idle; it leaves the cache
    // while it is used. Throws Failure with the engine's message.
    sqlite3_stmt *take(sqlite3 *db, const QString &sql);
    // Resets the statement and keeps it for the next use of the same text.
    void giveBack(const QString &sql, sqlite3_stmt *statement);
    void clear();

private:
    QHash<QString, sqlite3_stmt *> m_idle;
};

// One select run through SQLite's own interface on an open handle, with a
// statement from `statements`, which it gives back when it ends. Values are
// bound as QSqlQuery binds them.
class SqliteSelect final : public RowCursor {
public:
    SqliteSelect(sqlite3 *db, SqliteStatements &statements, const QString &sql, const QVariantList &values);
    ~SqliteSelect() override;
    SqliteSelect(const SqliteSelect &) = delete;
    SqliteSelect &operator=(const SqliteSelect &) = delete;

    bool next() override;
    qint64 integer(int column) const override;
    QVariant value(int column) const override;
    std::optional<QByteArrayView> text(int column) override;

private:
    void bind(int index, const QVariant &value);
    [[noreturn]] void fail() const;

    SqliteStatements &m_statements;
    QString m_sql;
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_statement = nullptr;
    QByteArray m_converted; // a value that is not text, as text
};
