#pragma once

#include "common/Failure.h"

// A copy, a check, a restore or an export that could not be done, with what
// kind of trouble stopped it: the automatic backup tells the user once per
// kind, and the tools choose their exit status by it.
class BackupFailure : public Failure {
public:
    enum class Kind {
        NotesFileUnusable, // missing, unreadable, not a notes file, damaged
        FolderUnusable,    // the backup folder or a target cannot be made or written
        DiskFull,
        CopyDamaged,       // a copy failed its check
        Busy,              // other programs kept the file locked or changing
        CopyingElsewhere,  // another program is writing a copy of the same file now
        Refused,           // the user's request would lose something: nothing was done
        Cancelled,
        Other,
    };

    BackupFailure(Kind kind, const QString &message) : Failure(message), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};
