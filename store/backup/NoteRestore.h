#pragma once

#include "store/backup/FileHolders.h"
#include "store/backup/SteppedCopy.h"

#include <QDateTime>
#include <QString>

struct RestoreReport {
    QString keptPath;          // the replaced notes file, kept in the backup folder; empty when there was none
    bool keptChecked = false;  // false: the replaced file failed the check and was kept byte for byte
    NoteCounts restored;       // the rows the notes file holds now
    QList<FileHolder> holders; // other programs that had the notes file open
    bool renamedIntoPlace = false; // the copy took the file's name (there was no usable file), instead of being written into it
};

// Puts a copy back as the notes file.
//
// The copy must pass the check first. The notes file as it is then is kept
// as a copy in the backup folder (checked like any other; byte for byte if
// it is damaged). The copy is then written into the notes file through the
// engine's backup interface, in one transaction of the engine: a crash
// leaves the file as it was or as the copy, never between, and a program
// that has the file open sees the restored notes at its next reload
// instead of going on writing to a file that was renamed away. Refuses
// while another program writes to the file. Only when the file is missing,
// or is so damaged that the engine cannot write into it, is the copy put
// in place by renaming, and then only when no other program holds the file
// open.
class NoteRestore {
public:
    NoteRestore(const QString &notesFile, const QString &copyPath);

    // How long to wait for another program's write before refusing.
    void setWriteWaitMs(int milliseconds) { m_writeWaitMs = milliseconds; }

    // Throws BackupFailure; the notes file is then unchanged.
    RestoreReport run(const QDateTime &now);

private:
    void keepCurrentFile(class SqliteHandle &live, const QDateTime &now, RestoreReport &report) const;
    void keepDamagedFile(const QDateTime &now, RestoreReport &report) const;
    bool writeIntoFile(class SqliteHandle &live, RestoreReport &report) const;
    [[noreturn]] void refuseWhileWritten() const;
    void renameIntoPlace(bool replacing, RestoreReport &report) const;

    QString m_notesFile;
    QString m_copyPath;
    int m_writeWaitMs = 2000;
};
