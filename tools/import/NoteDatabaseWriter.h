#pragma once

#include <QString>
#include <QVariantList>

#include <memory>

class QSqlQuery;

// Makes a new note database from the supplied schema in an empty file and
// fills it, all in one transaction: nothing is in the file until commit,
// and a writer destroyed before that leaves it empty. Failures are Failure
// with the engine's message.
class NoteDatabaseWriter {
public:
    // `path`: an empty file.
    explicit NoteDatabaseWriter(const QString &path);
    ~NoteDatabaseWriter();
    NoteDatabaseWriter(const NoteDatabaseWriter &) = delete;
    NoteDatabaseWriter &operator=(const NoteDatabaseWriter &) = delete;

    // name
    void addCategory(const QVariantList &row);
    // category, date, title, content
    void addNote(const QVariantList &row);
    void commit();

    // After commit: what the file holds.
    qint64 rowCount(const QString &table);
    QString integrityCheck();

private:
    void insert(QSqlQuery &query, const QVariantList &row);
    [[noreturn]] void fail(const QSqlQuery &query) const;

    QString m_path;
    QString m_connection;
    std::unique_ptr<QSqlQuery> m_categoryInsert;
    std::unique_ptr<QSqlQuery> m_noteInsert;
    bool m_committed = false;
};
