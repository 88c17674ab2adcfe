#pragma once

#include <QDateTime>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <memory>
#include <optional>

class QLockFile;

// One of our copies of a notes file.
struct BackupCopy {
    QString path;
    QDateTime taken;  // local time, read from the name
    int sequence = 1; // 2, 3, ... for further copies taken within the same second
    qint64 size = 0;
};

// The folder "backup" beside a notes file and the copies of that file in it.
//
// A copy of "秘书.mdb" taken on 1 May 2024 at 15:30:12 local time is
// "backup/秘书-2024-05-01-153012.mdb" ("-2", "-3" ... added before the
// suffix when that name is taken), its digest (see CopyDigest)
// "<name>.sha256". Only names of exactly those forms are ours; while a copy
// or its digest is written it is hidden as ".<name>.partial". The folder and
// our files in it are for the owner alone, as the notes are. The
// folder may hold anything else (the copies of another notes file, the
// user's own files): nothing but our own names is ever changed or removed.
class BackupFolder {
public:
    explicit BackupFolder(const QString &notesFile);
    ~BackupFolder();

    const QString &notesFile() const { return m_notesFile; }
    const QString &path() const { return m_path; }

    // Our copies, newest first.
    QList<BackupCopy> copies() const;
    bool hasCopyTakenOn(const QDate &day) const;
    // Whether a copy taken on `day` still holds what it held when it was made.
    bool hasVerifiedCopyTakenOn(const QDate &day) const;

    // Creates the folder, for the owner alone, when missing; throws
    // BackupFailure (FolderUnusable).
    void create() const;
    // Takes from others what an older version left readable: the folder,
    // our copies and their digests. The user's own files stay as they are.
    void tighten() const;
    // A free name for a copy taken at `taken`.
    QString freshCopyPath(const QDateTime &taken) const;
    // Where the copy that will be named `copyPath` is written until it passed its check.
    static QString partialPathFor(const QString &copyPath);

    // Only one copy of a notes file is written at a time, whichever
    // program writes it: false when another holds the folder's lock for
    // longer than `timeoutMs`. Held until this object goes.
    bool lock(int timeoutMs);
    // Removes the partial copies an interrupted copy left, and digests
    // whose copy is gone. Call with the lock held.
    void removeLeftovers() const;

    // Whether `fileName` is the name of one of our copies.
    bool isCopyName(const QString &fileName) const;

private:
    std::optional<BackupCopy> parse(const QString &fileName) const;

    QString m_notesFile;
    QString m_path;
    QString m_stem;
    QString m_suffix;
    QRegularExpression m_copyName;
    QRegularExpression m_partialName;
    QRegularExpression m_digestName;
    std::unique_ptr<QLockFile> m_lock;
};
