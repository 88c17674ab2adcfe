/*
 * Creates a new notes file. It refuses any existing path, opens the path through a temporary Qt
 * SQLite connection, runs each schema statement in order, then builds the empty search index on
 * the same raw handle. Any failure deletes the partly written file and throws Failure with the
 * engine's text.
 */
#include "store/sqlite/SqliteSchema.h"

#include "common/Failure.h"
#include "store/SchemaStatements.h"
#include "store/sqlite/searchindex/BigramTokenizer.h"
#include "store/sqlite/searchindex/SearchIndexTables.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

QStringList noteDatabaseSchema()
{
    return schemaStatements(QStringLiteral(":/schema.sql"));
}

namespace {

// A new file carries its search index from the start, covering its no
// notes; the engine's failure, or nothing.
QString createSearchIndex(sqlite3 *db)
{
    try {
        BigramTokenizer::registerWith(db);
        SearchIndexTables index(db);
        // A throw from any step skips COMMIT and returns the message; the caller then deletes the
        // whole file anyway.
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
    if (QFile::exists(path))
        throw Failure(QStringLiteral("%1 already exists").arg(path));
    // A unique connection name keeps this connection apart from any other registered QSqlDatabase,
    // so removeDatabase below drops only this one.
    const QString name = QStringLiteral("schema-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString error;
    {
        // Scoped so that the QSqlDatabase and QSqlQuery are destroyed before removeDatabase is
        // called.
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
        QFile::remove(path);
        throw Failure(error);
    }
}
