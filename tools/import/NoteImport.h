#pragma once

#include "common/Failure.h"

#include <QString>

// Bringing the notes of a Windows-edition file ("秘书.mdb", a Jet database)
// into a new note database of this program.

struct ImportCounts {
    qint64 read = 0;    // rows read from the old file
    qint64 written = 0; // rows the new file holds after the commit
};

struct ImportReport {
    ImportCounts categories;
    ImportCounts notes;
    QString backup; // where the old file went when it was converted in place
};

// What the user watches while the rows are copied.
class ImportProgress {
public:
    virtual ~ImportProgress() = default;
    virtual void tableStarted(const QString &table, qint64 rows) = 0;
    virtual void rowsCopied(qint64 rows) = 0;
    virtual void tableFinished() = 0;
};

// A failed import, with the exit status the command ends with.
class ImportFailure : public Failure {
public:
    explicit ImportFailure(const QString &message, int status = 1) : Failure(message), m_status(status) {}
    int status() const { return m_status; }

private:
    int m_status;
};

// The exit status when the target exists and is not the old file itself.
constexpr int targetExistsStatus = 2;

// Copies every row of "类别" and "笔记" of the Jet file `oldPath`, in the
// order it holds them, into a new database at `newPath`. The old file is
// only read. The new one is written under a temporary name in one
// transaction and takes its name only when its row counts equal the rows
// read and it passes SQLite's integrity check; an existing file there is
// never replaced. When both name the same file, the old one is moved to a
// backup name of its own (reported) once the new file is complete, just
// before the new file takes the name. Any failure leaves no new file and
// the old one where and as it was, and throws ImportFailure.
ImportReport importLegacyNotes(const QString &oldPath, const QString &newPath, ImportProgress &progress);
