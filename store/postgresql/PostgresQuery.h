#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <optional>

struct pg_conn;
struct pg_result;
class PostgresqlSession;

// One statement run through libpq on the PostgreSQL driver's connection,
// its values bound as parameters in text form: "?" in the statement marks
// each, in order, as for SQLite. The whole result is held; rows are read
// as QSqlQuery would read them (numbers as numbers, text as QString,
// no value as a null QVariant).
//
// Text cannot hold the character U+0000 in PostgreSQL: such a value is
// refused with the server's own wording before anything is sent, never cut
// short at that character.
class PostgresQuery {
public:
    // Runs the statement. Throws Failure with the server's message (see
    // PostgresqlSession::failureMessage). With a session, the statement
    // is sent and awaited without blocking, within the session's bound;
    // without one (the tools' own connections), libpq waits as long as it
    // takes.
    PostgresQuery(pg_conn *connection, const QString &sql, const QVariantList &values = {},
                  PostgresqlSession *session = nullptr);

    bool next();
    int rowCount() const;
    qint64 integer(int column) const;
    QVariant value(int column) const;
    // A text column's value as the server sent it (UTF-8), in place; none
    // for no value and for a column that is not text.
    std::optional<QByteArrayView> text(int column) const;
    QStringList fieldNames() const;
    // Rows inserted, changed or deleted by the statement.
    qint64 rowsAffected() const;

    // "?" → "$1", "$2", … outside quoted text and names.
    static QByteArray numberedParameters(const QString &sql);

private:
    std::unique_ptr<pg_result, void (*)(pg_result *)> m_result;
    int m_row = -1;
};
