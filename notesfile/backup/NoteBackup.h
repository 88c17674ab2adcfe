#pragma once

#include "notesfile/TemporaryFile.h"
#include "notesfile/backup/BackupRetention.h"
#include "notesfile/backup/SteppedCopy.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

struct BackupReport {
    QString path;           // the new copy
    qint64 bytes = 0;
    NoteCounts counts;      // the rows of the notes file at the moment of the copy, and of the copy
    int restarts = 0;       // times others committed while it was copied
    double copyMs = 0;
    double checkMs = 0;
    double longestLockMs = 0; // the longest a save by another program could have waited for it
    bool inOneRead = false;   // copied in one read transaction, not in small steps
    QStringList removed;    // older copies the retention rule removed
};

// A checked copy of a notes file in the folder "backup" beside it (see
// BackupFolder for the names). The copy is taken on a connection of its own
// (see SteppedCopy), so it is one consistent state of the file even while
// other programs save notes, and none of their saves waits for it for
// longer than the program waits for a lock. It only counts once the
// engine's integrity check passes on it and its rows equal the file's at
// the moment of the copy; until then it lies under a hidden name, and a
// copy that fails is removed. The digest of the finished copy is kept
// beside it (see CopyDigest), so that any later change to it is found. The
// retention rule then removes older copies.
//
// Runs on any thread; one object per copy.
class NoteBackup {
public:
    explicit NoteBackup(const QString &notesFile);

    void setTuning(SteppedCopy::Tuning tuning) { m_tuning = tuning; }
    void setStepObserver(std::function<void(int remaining, int total)> observer) { m_observer = std::move(observer); }
    void setCancelFlag(const std::atomic_bool *cancel) { m_cancel = cancel; }
    // nullopt: every older copy stays.
    void setRetention(std::optional<RetentionRule> rule) { m_retention = rule; }
    // How long to wait while another program writes a copy of the same file.
    void setLockTimeout(int milliseconds) { m_lockTimeoutMs = milliseconds; }

    // The copy, named after `now`. Throws BackupFailure; nothing is left
    // behind then but the copies that were there.
    BackupReport create(const QDateTime &now);

private:
    void prepareFolder(BackupFolder &folder) const;
    // Where the copy is written until it passed its check.
    static void startPartialCopy(const BackupFolder &folder, const QString &copyPath,
                                 std::optional<TemporaryFile> &partial);
    void copyInto(const BackupFolder &folder, const QString &partialPath, BackupReport &report) const;
    void check(const BackupFolder &folder, const QString &partialPath, const BackupReport &report) const;
    static void place(const QString &partialPath, BackupReport &report);
    void removeSurplus(const BackupFolder &folder, BackupReport &report) const;

    QString m_notesFile;
    SteppedCopy::Tuning m_tuning;
    std::function<void(int, int)> m_observer;
    const std::atomic_bool *m_cancel = nullptr;
    std::optional<RetentionRule> m_retention = RetentionRule{};
    int m_lockTimeoutMs = 0;
};
