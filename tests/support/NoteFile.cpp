#include "tests/support/NoteFile.h"

#include "store/NoteDatabaseSchema.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <stdexcept>

NoteFile::NoteFile()
    : m_previousDir(QDir::currentPath()),
      m_connection(QStringLiteral("notefile-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    createNoteDatabase(path());
    QDir::setCurrent(m_dir.path());
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path());
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
        throw std::runtime_error(db.lastError().text().toStdString());
}

NoteFile::~NoteFile()
{
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
    QDir::setCurrent(m_previousDir);
}

QString NoteFile::path() const
{
    return m_dir.filePath(QStringLiteral("秘书.mdb"));
}

QList<QVariantList> NoteFile::rows(const QString &sql, const QVariantList &values) const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.prepare(sql))
        throw std::runtime_error(query.lastError().text().toStdString());
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw std::runtime_error(query.lastError().text().toStdString());
    QList<QVariantList> result;
    while (query.next()) {
        QVariantList row;
        for (int i = 0; i < query.record().count(); ++i)
            row << query.value(i);
        result << row;
    }
    return result;
}

void NoteFile::exec(const QString &sql, const QVariantList &values) const
{
    rows(sql, values);
}

QVariant NoteFile::scalar(const QString &sql, const QVariantList &values) const
{
    const auto result = rows(sql, values);
    return result.isEmpty() ? QVariant() : result.first().value(0);
}

void NoteFile::addCategory(const QString &name) const
{
    exec(QStringLiteral("INSERT INTO 类别 (类别) VALUES (?)"), {name});
}

qint64 NoteFile::addNote(const QVariant &category, const QVariant &title, const QVariant &content,
                         const QVariant &date) const
{
    exec(QStringLiteral("INSERT INTO 笔记 (类别, 日期, 标题, 内容) VALUES (?, ?, ?, ?)"),
         {category, date, title, content});
    return scalar(QStringLiteral("SELECT max(编号) FROM 笔记")).toLongLong();
}
