#include "store/NoteDatabaseSchema.h"

#include "common/Failure.h"
#include "store/BigramTokenizer.h"
#include "store/SearchIndexTables.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

QStringList noteDatabaseSchema()
{
    QFile file(QStringLiteral(":/schema.sql"));
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("The note database schema is missing from the program"));
    QString text = QString::fromUtf8(file.readAll());
    text.remove(QRegularExpression(QStringLiteral("--[^\n]*")));
    QStringList statements;
    for (const QString &part : text.split(QLatin1Char(';'))) {
        if (!part.trimmed().isEmpty())
            statements << part.trimmed();
    }
    return statements;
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
        QFile::remove(path);
        throw Failure(error);
    }
}
