#pragma once

#include "tests/support/QtPrinters.h"

#include <QString>
#include <QTemporaryDir>
#include <QVariant>

// A temporary working directory holding a fresh "秘书.mdb" made from the
// supplied schema, for tests that need a real note database. While it
// lives, the process's working directory is that directory, because the
// program resolves the file name against it.
class NoteFile {
public:
    NoteFile();
    ~NoteFile();

    QString dir() const { return m_dir.path(); }
    QString path() const;

    // Direct access to the file, apart from the program's own connection.
    void exec(const QString &sql, const QVariantList &values = {}) const;
    QVariant scalar(const QString &sql, const QVariantList &values = {}) const;
    QList<QVariantList> rows(const QString &sql, const QVariantList &values = {}) const;

    void addCategory(const QString &name) const;
    qint64 addNote(const QVariant &category, const QVariant &title, const QVariant &content,
                   const QVariant &date = 45000.5) const;

private:
    QTemporaryDir m_dir;
    QString m_previousDir;
    QString m_connection;
};
