#include "tools/import/NoteDatabaseWriter.h"

#include "common/Failure.h"
#include "store/sqlite/SqliteSchema.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {

// Prefers the engine's own message and falls back to Qt's full text when the engine gave none.
QString engineText(const QSqlError &error)
{
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.text().trimmed() : text;
}

}

NoteDatabaseWriter::NoteDatabaseWriter(const QString &path)
    : m_path(path),
      m_connection(QStringLiteral("import-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path);
    if (!db.open())
        throw Failure(QStringLiteral("无法打开“%1”：%2").arg(path, engineText(db.lastError())));
    QSqlQuery setup(db);
    // The file is renamed into place only after commit: every page must be
    // on disk by then.
    if (!setup.exec(QStringLiteral("PRAGMA synchronous = FULL")))
        fail(setup);
    // The schema goes into the one transaction with the rows, so that the
    // whole file reaches the disk in one commit. A pragma cannot change the
    // journal inside a transaction: those run first.
    const QStringList schema = noteDatabaseSchema();
    for (const QString &statement : schema)
        if (statement.startsWith(QLatin1String("PRAGMA"), Qt::CaseInsensitive) && !setup.exec(statement))
            fail(setup);
    if (!setup.exec(QStringLiteral("BEGIN")))
        fail(setup);
    for (const QString &statement : schema)
        if (!statement.startsWith(QLatin1String("PRAGMA"), Qt::CaseInsensitive) && !setup.exec(statement))
            fail(setup);
    // The prepared statements belong to this connection and are reused for every row, so they must
    // be released before the connection is removed.
    m_categoryInsert = std::make_unique<QSqlQuery>(db);
    if (!m_categoryInsert->prepare(QStringLiteral("INSERT INTO 类别 (类别) VALUES (?)")))
        fail(*m_categoryInsert);
    m_noteInsert = std::make_unique<QSqlQuery>(db);
    if (!m_noteInsert->prepare(QStringLiteral("INSERT INTO 笔记 (类别, 日期, 标题, 内容) VALUES (?, ?, ?, ?)")))
        fail(*m_noteInsert);
}

NoteDatabaseWriter::~NoteDatabaseWriter()
{
    // The queries go before the connection is closed and removed, so no query still holds the
    // connection when removeDatabase runs.
    m_categoryInsert.reset();
    m_noteInsert.reset();
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        // Without COMMIT, the rollback takes back the schema and every row together.
        if (!m_committed)
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        db.close();
    }
    // Outside the block, so the local QSqlDatabase handle is already gone when the connection is
    // removed.
    QSqlDatabase::removeDatabase(m_connection);
}

void NoteDatabaseWriter::addCategory(const QVariantList &row)
{
    insert(*m_categoryInsert, row);
}

void NoteDatabaseWriter::addNote(const QVariantList &row)
{
    insert(*m_noteInsert, row);
}

// Values bind by position, so a row's order must match the placeholders: one value for a category,
// and category, date, title and content for a note.
void NoteDatabaseWriter::insert(QSqlQuery &query, const QVariantList &row)
{
    for (int i = 0; i < row.size(); ++i)
        query.bindValue(i, row[i]);
    if (!query.exec())
        fail(query);
}

void NoteDatabaseWriter::commit()
{
    // Leaves neither prepared insert active when COMMIT runs.
    m_categoryInsert->finish();
    m_noteInsert->finish();
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.exec(QStringLiteral("COMMIT")))
        fail(query);
    m_committed = true;
}

qint64 NoteDatabaseWriter::rowCount(const QString &table)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    // The table name is one of the schema's own, never the user's text.
    if (!query.exec(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table)) || !query.next())
        fail(query);
    return query.value(0).toLongLong();
}

// SQLite gives one line per problem or the single line "ok"; joining the lines lets the caller
// compare the whole result with "ok".
QString NoteDatabaseWriter::integrityCheck()
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.exec(QStringLiteral("PRAGMA integrity_check")))
        fail(query);
    QStringList lines;
    while (query.next())
        lines << query.value(0).toString();
    return lines.join(QLatin1Char('\n'));
}

void NoteDatabaseWriter::fail(const QSqlQuery &query) const
{
    throw Failure(QStringLiteral("写入“%1”失败：%2").arg(m_path, engineText(query.lastError())));
}
