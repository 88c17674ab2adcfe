#pragma once

#include "tests/support/QtPrinters.h"

#include <QString>
#include <QTemporaryDir>
#include <QVariant>

// A temporary working directory and a fresh, empty note database made from
// the schema, for tests that need a real one. While it lives, the
// process's working directory is that directory, because the program
// resolves the file name against it.
//
// Which store: the notes file "秘书.mdb" in that directory, or, when
// QUORVANE_TEST_CLUSTER names the directory of the throw-away PostgreSQL
// cluster that ctest starts (tests/support/postgresql-cluster.sh), a new
// database in that cluster. Then
// QUORVANE_DATABASE names that database while the object lives, so the
// program's own windows and store open it as a user's would. A cluster that
// cannot be reached fails the test with the reason.
class NoteFile {
public:
    NoteFile();
    ~NoteFile();

    static bool onPostgresql();

    QString dir() const { return m_dir.path(); }
    // The notes file; on PostgreSQL, a name where no file is.
    QString path() const;
    // What the program is pointed at: the file's name or the database's URI.
    QString location() const;

    // Direct access to the database, apart from the program's own
    // connection. "?" marks each bound value on either store.
    void exec(const QString &sql, const QVariantList &values = {}) const;
    // On the server: the database emptied of the note tables and everything
    // made with them, as a user's new database is.
    void emptyDatabase() const;
    QVariant scalar(const QString &sql, const QVariantList &values = {}) const;
    QList<QVariantList> rows(const QString &sql, const QVariantList &values = {}) const;

    // A trigger that refuses every row `when` ("BEFORE INSERT", "AFTER
    // UPDATE OF 类别") on `table` with `message`, as the engine reports a
    // refused write; and the statement that removes it. For exec.
    static QString refusalTrigger(const QString &name, const QString &when, const QString &table,
                                  const QString &message);
    static QString dropTrigger(const QString &name, const QString &table);
    // An expression for the stored bytes of a text column, for rows().
    static QString storedBytes(const QString &column);

    void addCategory(const QString &name) const;
    qint64 addNote(const QVariant &category, const QVariant &title, const QVariant &content,
                   const QVariant &date = 45000.5) const;

private:
    void createPostgresqlDatabase();

    QTemporaryDir m_dir;
    QString m_previousDir;
    QString m_connection;
    QString m_serverUri;     // the cluster, without a database
    QString m_databaseName;  // on PostgreSQL
    QByteArray m_previousLocation;
};
