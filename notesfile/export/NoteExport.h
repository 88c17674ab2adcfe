#pragma once

#include "notesfile/export/NoteDocument.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

#include <sys/types.h>

class ExportNames;
class QTemporaryDir;
class SqliteHandle;

// What the user watches while the notes are written.
class ExportProgress {
public:
    virtual ~ExportProgress() = default;
    virtual void started(qint64 notes) = 0;
    virtual void exported(qint64 notes) = 0;
    virtual void finished() = 0;
};

struct ExportReport {
    qint64 categories = 0;    // folders made for categories
    qint64 notes = 0;         // files written, one per note
    qint64 uncategorized = 0; // notes whose category does not exist, in a folder of their own
    qint64 renamed = 0;       // files named apart from another note's with the same name
    QString uncategorizedFolder;
    double snapshotMs = 0;
    double writeMs = 0;
};

// Every note of a notes file as a file of its own, in a folder per category
// (see NoteDocument for the files, ExportNames for their names). Notes whose
// category is not in "类别" go to the folder "未归类".
//
// The notes file is opened read-only and never changed. The export reads
// one consistent state of it: a copy (SteppedCopy) into a temporary file,
// so that a program saving meanwhile waits only as long as that copy
// takes, however long the files take to write; the copy is then read in
// one read transaction. Each file is written under a hidden
// temporary name and renamed, so that no half-written file ever carries a
// note's name; the whole is made durable with one sync at the end, as a
// sync per file would make a large export wait for the disk at every note. The files and folders
// follow the umask, but are never open to more people than the notes file.
class NoteExport {
public:
    NoteExport(const QString &notesFile, const QString &targetDir, ExportFormat format);

    // Writes into a folder that is not empty, replacing files of the same names.
    void setOverwrite(bool overwrite) { m_overwrite = overwrite; }

    // Throws BackupFailure (Refused for a folder that is not empty).
    ExportReport run(ExportProgress &progress);

private:
    void checkTarget() const;
    void decideModes();
    void makeFolder(const QString &path) const;
    // One consistent state of the notes file, in a file in `scratch`.
    void takeSnapshot(const QTemporaryDir &scratch, std::optional<SqliteHandle> &snapshot) const;
    // A category's name as stored -> its folder.
    QHash<QByteArray, QString> writeCategoryFolders(SqliteHandle &snapshot, ExportNames &names) const;
    void writeNotes(SqliteHandle &snapshot, const QHash<QByteArray, QString> &folders, ExportNames &names,
                    ExportProgress &progress, ExportReport &report) const;
    void writeFile(const QString &path, const QByteArray &bytes) const;

    QString m_notesFile;
    QString m_targetDir;
    ExportFormat m_format;
    bool m_overwrite = false;
    mode_t m_fileMode = 0600;
    mode_t m_folderMode = 0700;
};
