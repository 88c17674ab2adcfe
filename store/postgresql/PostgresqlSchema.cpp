/*
 * Gathers the server schema from two resource files, then creates it through a short-lived Qt
 * connection whose libpq handle runs every statement in one transaction. A Failure thrown inside
 * is kept as text until the connection is closed and removed, and only then thrown again.
 */
#include "store/postgresql/PostgresqlSchema.h"

#include "common/Failure.h"
#include "store/SchemaStatements.h"
#include "store/postgresql/ConnectOptions.h"
#include "store/postgresql/PostgresQuery.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QUuid>

QStringList postgresqlNoteSchema()
{
    return schemaStatements(QStringLiteral(":/schema-postgresql.sql"))
           + schemaStatements(QStringLiteral(":/search-index-postgresql.sql"));
}

void createPostgresqlNoteTables(const QString &uri)
{
    // A unique connection name keeps concurrent calls from sharing one entry in Qt's connection
    // registry.
    const QString name = QStringLiteral("schema-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        try {
            db.setConnectOptions(postgresqlConnectOptions(uri));
            if (!db.open())
                throw Failure(db.lastError().databaseText().trimmed());
            // The QPSQL driver's handle wraps the pg_conn pointer itself.
            pg_conn *connection = *static_cast<pg_conn *const *>(db.driver()->handle().constData());
            PostgresQuery(connection, QStringLiteral("SET client_min_messages = warning"));
            // A Failure before COMMIT leaves the transaction open; closing the connection makes
            // the server discard it, so no partial schema remains.
            PostgresQuery(connection, QStringLiteral("BEGIN"));
            PostgresQuery existing(connection,
                                   QStringLiteral("SELECT count(*) FROM pg_catalog.pg_tables "
                                                  "WHERE schemaname = current_schema() AND tablename IN ('类别', '笔记')"));
            existing.next();
            // Either table alone, giving a count of 1, already refuses.
            if (existing.integer(0) > 0)
                throw Failure(QStringLiteral("这个数据库中已经有笔记表“类别”或“笔记”"));
            for (const QString &statement : postgresqlNoteSchema())
                PostgresQuery(connection, statement);
            PostgresQuery(connection, QStringLiteral("COMMIT"));
        } catch (const Failure &failure) {
            error = failure.message();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!error.isEmpty())
        throw Failure(error);
}
