/*
 * Creates note stores: either a new SQLite file holding the schema and an empty search index, or
 * the note tables and search index in a PostgreSQL database. Statements are read from Qt
 * resources, with comments stripped and the text split at semicolons. Each store is reached
 * through a temporary named driver connection that is removed afterwards. Any engine error becomes
 * a Failure, and a new SQLite file that could not be set up is deleted.
 */
#include "store/NoteDatabaseSchema.h"

#include "common/Failure.h"
#include "store/BigramTokenizer.h"
#include "store/PostgresQuery.h"
#include "store/SearchIndexTables.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {

QStringList statementsOf(const QString &resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("The note database schema is missing from the program"));
    QString text = QString::fromUtf8(file.readAll());
    // Comments go first, so a semicolon inside one cannot split a statement.
    text.remove(QRegularExpression(QStringLiteral("--[^\n]*")));
    QStringList statements;
    for (const QString &part : text.split(QLatin1Char(';'))) {
        // Blank parts, such as the one after the final semicolon, are skipped.
        if (!part.trimmed().isEmpty())
            statements << part.trimmed();
    }
    return statements;
}

const QString searchIndexResource = QStringLiteral(":/search-index-postgresql.sql");

// A connection of the tools' own, to a database `uri` names: no bound on
// statements, which may build an index over every note.
template<typename Work>
void onPostgresql(const QString &uri, Work work)
{
    const QString name = QStringLiteral("schema-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        try {
            db.setConnectOptions(StoreLocation(uri).connectOptions());
            if (!db.open())
                throw Failure(db.lastError().databaseText().trimmed());
            // The driver's handle wraps the libpq connection pointer, which PostgresQuery needs
            // directly.
            pg_conn *connection = *static_cast<pg_conn *const *>(db.driver()->handle().constData());
            // Sets PostgreSQL to report only warnings and above, so its notices stay out.
            PostgresQuery(connection, QStringLiteral("SET client_min_messages = warning"));
            work(connection);
        } catch (const Failure &failure) {
            error = failure.message();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!error.isEmpty())
        throw Failure(error);
}

}

QStringList noteDatabaseSchema(StoreLocation::Engine engine)
{
    // On PostgreSQL the search index is part of the schema. A SQLite file gets its index from
    // createSearchIndex instead.
    if (engine == StoreLocation::Engine::Postgresql)
        return statementsOf(QStringLiteral(":/schema-postgresql.sql")) + statementsOf(searchIndexResource);
    return statementsOf(QStringLiteral(":/schema.sql"));
}

namespace {

// A new file carries its search index from the start, covering its no
// notes; the engine's failure, or nothing.
QString createSearchIndex(sqlite3 *db)
{
    try {
        BigramTokenizer::registerWith(db);
        SearchIndexTables index(db);
        index.exec("BEGIN");
        index.create();
        index.indexNext(1);
        index.exec("COMMIT");
    } catch (const Failure &failure) {
        return failure.message();
    }
    return {};
}

}

void createNoteDatabase(const QString &path)
{
    // Refusing an existing path means the removal after a failure only ever deletes a file made
    // here.
    if (QFile::exists(path))
        throw Failure(QStringLiteral("%1 already exists").arg(path));
    const QString name = QStringLiteral("schema-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            QSqlQuery query(db);
            for (const QString &statement : noteDatabaseSchema()) {
                if (!query.exec(statement)) {
                    error = query.lastError().databaseText();
                    break;
                }
            }
            if (error.isEmpty())
                error = createSearchIndex(*static_cast<sqlite3 *const *>(db.driver()->handle().constData()));
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (!error.isEmpty()) {
        // The half-made file is removed, so a later attempt does not fail with "already exists".
        QFile::remove(path);
        throw Failure(error);
    }
}

void createPostgresqlNoteTables(const QString &uri)
{
    onPostgresql(uri, [](pg_conn *connection) {
        // A Failure thrown before COMMIT leaves the transaction open. Closing the session then
        // rolls it back, so no tables are left behind.
        PostgresQuery(connection, QStringLiteral("BEGIN"));
        PostgresQuery existing(connection,
                               QStringLiteral("SELECT count(*) FROM pg_catalog.pg_tables "
                                              "WHERE schemaname = current_schema() AND tablename IN ('类别', '笔记')"));
        existing.next();
        // Either of the two tables already present stops the creation.
        if (existing.integer(0) > 0)
            throw Failure(QStringLiteral("这个数据库中已经有笔记表“类别”或“笔记”"));
        for (const QString &statement : noteDatabaseSchema(StoreLocation::Engine::Postgresql))
            PostgresQuery(connection, statement);
        PostgresQuery(connection, QStringLiteral("COMMIT"));
    });
}

void addPostgresqlSearchIndex(const QString &uri)
{
    onPostgresql(uri, [](pg_conn *connection) {
        // One left invalid by a build that failed is built again.
        PostgresQuery(connection, QStringLiteral("DO $$ BEGIN IF EXISTS (SELECT FROM pg_index WHERE indexrelid = "
                                                 "to_regclass('\"笔记_字组\"') AND NOT indisvalid) THEN "
                                                 "DROP INDEX \"笔记_字组\"; END IF; END $$"));
        QStringList statements = statementsOf(searchIndexResource);
        // Built beside the writes of the running programs, not in their way.
        statements.last().replace(QStringLiteral("CREATE INDEX"), QStringLiteral("CREATE INDEX CONCURRENTLY"));
        for (const QString &statement : std::as_const(statements))
            PostgresQuery(connection, statement);
    });
}
