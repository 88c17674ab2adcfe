#pragma once

#include "store/export/NoteDocument.h"

#include <QString>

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
// one consistent state of it: a copy in small steps (SteppedCopy) into a
// temporary file, so that a program saving meanwhile waits a few
// milliseconds at most, however long the files take to write; the copy is
// then read in one read transaction. Each file is written under a hidden
// temporary name and renamed, so that no half-written file ever carries a
// note's name; the whole is made durable with one sync at the end, as a
// sync per file would make a large export wait for the disk at every note.
class NoteExport {
public:
    NoteExport(const QString &notesFile, const QString &targetDir, ExportFormat format);

    // Writes into a folder that is not empty, replacing files of the same names.
    void setOverwrite(bool overwrite) { m_overwrite = overwrite; }

    // Throws BackupFailure (Refused for a folder that is not empty).
    ExportReport run(ExportProgress &progress);

private:
    QString m_notesFile;
    QString m_targetDir;
    ExportFormat m_format;
    bool m_overwrite = false;
};
