// Builds the note database that ships with the program: the supplied
// schema and a few starter categories.
#include "common/Failure.h"
#include "store/sqlite/SqliteSchema.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <cstdio>

// Creates the schema with createNoteDatabase, then opens the same file through a named SQLite
// connection to insert three starter categories.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Exactly one file argument is accepted; anything else gives status 2.
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: quorvane-make-database FILE\n");
        return 2;
    }
    try {
        createNoteDatabase(args[1]);
    } catch (const Failure &failure) {
        std::fprintf(stderr, "%s\n", qPrintable(failure.message()));
        return 1;
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("supplied"));
        db.setDatabaseName(args[1]);
        if (!db.open())
            return 1;
        QSqlQuery query(db);
        query.prepare(QStringLiteral("INSERT INTO 类别 (类别) VALUES (?)"));
        // Each name becomes one row; the first insert that fails ends the run with status 1.
        for (const QString &name : {QStringLiteral("工作"), QStringLiteral("生活"), QStringLiteral("学习")}) {
            query.addBindValue(name);
            if (!query.exec())
                return 1;
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("supplied"));
    return 0;
}
