#pragma once

#include "notesfile/backup/FileHolders.h"
#include "notesfile/backup/SteppedCopy.h"

#include <QDateTime>
#include <QString>

struct RestoreReport {
    QString keptPath;          // the replaced notes file, kept in the backup folder; empty when there was none
    bool keptChecked = false;  // false: the replaced file failed the check and was kept byte for byte
    NoteCounts restored;       // the rows the notes file holds now
    QList<FileHolder> holders; // other programs that had the notes file open
    bool copyVerified = false;     // the copy's content matched its digest; false for a copy made before copies had one
    bool renamedIntoPlace = false; // the copy took the file's name (there was no usable file), instead of being written into it
};

// Puts a copy back as the notes file.
//
// The copy must pass the check first, its digest included when it has one. The notes file as it is then is kept
// as a copy in the backup folder (checked like any other; byte for byte if
// it is damaged). The copy is then written into the notes file through the
// engine's backup interface, in one transaction of the engine: a crash
// leaves the file as it was or as the copy, never between, and a program
// that has the file open sees the restored notes at its next reload
// instead of going on writing to a file that was renamed away. Refuses
// while another program writes to the file. Only when the file is missing,
// or is so damaged that the engine cannot write into it, is the copy put
// in place by renaming, and then only when no other program holds the file
// open. The file's key counters never go back: keys given after the copy
// are not given again.
class NoteRestore {
public:
    NoteRestore(const QString &notesFile, const QString &copyPath);

    // Throws BackupFailure; the notes file is then unchanged.
    RestoreReport run(const QDateTime &now);

private:
    void keepCurrentFile(class SqliteHandle &live, const QDateTime &now, RestoreReport &report) const;
    void keepDamagedFile(const QDateTime &now, RestoreReport &report) const;
    bool writeIntoFile(class SqliteHandle &live, RestoreReport &report) const;
    static void keepHigherKeyCounters(class SqliteHandle &live, const QList<std::pair<QString, qint64>> &counters);
    [[noreturn]] void refuseWhileWritten() const;
    void renameIntoPlace(bool replacing, RestoreReport &report) const;

    QString m_notesFile;
    QString m_copyPath;
};
