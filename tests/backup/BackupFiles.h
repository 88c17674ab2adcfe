#pragma once

#include "tests/support/NoteFile.h"

#include "notesfile/backup/SteppedCopy.h"

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QVariantList>

// What the backup and export tests share: reading a database apart from
// the program, damaging one, and running the built tools.

// Every row of `sql` over the database at `path`, opened read-only.
QList<QVariantList> rowsOf(const QString &path, const QString &sql);
NoteCounts countsOf(const QString &path);
// Every row of both tables, in stored order, for comparing two files.
QList<QVariantList> notesAndCategoriesOf(const QString &path);

// Adds `count` notes of `contentBytes` bytes each under the category
// "类别N" for N in 0..categories-1, in one transaction.
void addNotes(const NoteFile &file, int count, int contentBytes, int categories = 3);

// Overwrites `pages` pages from the middle of the file with garbage, as a
// failing disk would.
void damageMiddleOf(const QString &path, int pages = 2);

QByteArray contentsOf(const QString &path);
// The permission bits of the file or folder at `path`, 0777 and the like.
unsigned modeOf(const QString &path);
// Flips the lowest bit of the byte at `offset` of the file, as one bad bit on a disk would.
void flipByteOf(const QString &path, qint64 offset);
void writeFile(const QString &path, const QByteArray &bytes);
// The names in `dir`, hidden ones included, sorted.
QStringList namesIn(const QString &dir);

// One run of a built tool.
struct ToolRun {
    int status = -1; // -1: it crashed or did not finish
    QString out;
    QString err;
};

ToolRun runTool(const QString &program, const QStringList &arguments, const QString &workingDirectory,
                const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
ToolRun runBackupTool(const QStringList &arguments, const QString &workingDirectory);
ToolRun runExportTool(const QStringList &arguments, const QString &workingDirectory,
                      const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
