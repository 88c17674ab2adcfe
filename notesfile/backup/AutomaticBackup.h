#pragma once

#include "common/NotesFileName.h"
#include "notesfile/backup/BackupFailure.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <chrono>

class QThread;

// The program's daily checked copy of its notes file.
//
// The program owns one (ProgramWindows::keepDailyBackups) and calls
// backupIfDue(QDateTime::currentDateTime()) each time it has read the notes
// file: at the end of every main view reload that got that far (the first
// one after start-up included), and hourly while it runs. When no
// copy of the file taken on that day still holds what it held when it was
// made (a changed one does not count), the call starts one (see
// NoteBackup: a checked copy in "backup/" beside the file, older copies
// thinned out by the retention rule) on a worker thread with a connection
// of its own, and returns at once. The copy begins after `startDelay`, once
// the window has been shown and filled (a copy running during the first
// reload competes with its reads for the disk), and a
// save waits for it no longer than the copy's one read lasts (see
// SteppedCopy), well inside the program's own wait for a lock. The program hands its
// failures to the central failure report.
//
// A copy that fails is removed and the program goes on working; the failure
// is reported once per kind of trouble (a folder that cannot be written, a
// full disk, a damaged copy, ...) for as long as the object lives, so that a
// file that cannot be backed up is not reported at every reload; a failed
// attempt is tried again an hour later at the earliest. While another
// running copy of the program writes today's copy, nothing is reported and
// the next call finds that copy. Destroying the object cancels a copy under
// way and waits for it to end (a few milliseconds); nothing is left of that
// copy.
class AutomaticBackup : public QObject {
    Q_OBJECT
public:
    // `notesFile` is resolved against the working directory at each call of
    // backupIfDue, as the program's connection resolves it.
    explicit AutomaticBackup(QString notesFile = notesFileName(),
                             std::chrono::milliseconds startDelay = std::chrono::seconds(10),
                             QObject *parent = nullptr);
    ~AutomaticBackup() override;

    // Starts a copy when one is due at `now` (the clock is the caller's, so
    // that tests can run a year of days): true when it started.
    bool backupIfDue(const QDateTime &now);

    bool isRunning() const { return m_thread != nullptr; }
    // Waits until a copy under way has ended and its signals were emitted.
    void waitForFinished();

Q_SIGNALS:
    // The message for the central failure report; once per kind of trouble.
    void failed(const QString &message);
    // A copy was made and passed its check.
    void backedUp(const QString &path);
    // An attempt ended, after failed() or backedUp() when they were emitted.
    void finished();

private:
    struct Outcome {
        bool good = false;
        QString path;
        BackupFailure::Kind kind = BackupFailure::Kind::Other;
        QString message;
    };

    void deliver(const Outcome &outcome);

    QString m_notesFile;
    std::chrono::milliseconds m_startDelay;
    QThread *m_thread = nullptr;
    std::atomic_bool m_cancel{false};
    QDateTime m_attemptAt;
    QDate m_lastCopyDay;
    QDateTime m_lastFailure;
    QSet<int> m_reportedKinds;
};
