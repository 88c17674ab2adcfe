#pragma once

#include "notesfile/backup/SteppedCopy.h"

#include <QString>

#include <atomic>

// Whether a notes file, or a copy of one, can be trusted: the engine's full
// integrity check finds nothing, and both tables can be counted.
struct NoteFileCheck {
    bool good = false;
    QString problem;   // what is wrong, for the user; empty when good
    NoteCounts counts; // valid when good
    bool verified = false; // a copy whose content matched the digest recorded when it was made

    // Reads the file at `path` without changing it. A cancelled check is
    // not good and says so.
    static NoteFileCheck of(const QString &path, const std::atomic_bool *cancel = nullptr);
    // A copy: also its content against the digest recorded when it was made
    // (see CopyDigest). A copy whose content changed is not good; one made
    // before copies had a digest is good when the check finds nothing, but
    // not verified.
    static NoteFileCheck ofCopy(const QString &path, const std::atomic_bool *cancel = nullptr);
};
