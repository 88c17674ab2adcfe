#include "store/NoteDatabaseSchema.h"

#include "common/Failure.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

QStringList noteDatabaseSchema(StoreLocation::Engine engine)
{
    QFile file(engine == StoreLocation::Engine::Postgresql ? QStringLiteral(":/schema-postgresql.sql")
                                                           : QStringLiteral(":/schema.sql"));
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
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (!error.isEmpty()) {
        QFile::remove(path);
        throw Failure(error);
    }
}
