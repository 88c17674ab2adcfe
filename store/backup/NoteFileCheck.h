#pragma once

#include "store/backup/SteppedCopy.h"

#include <QString>

#include <atomic>

// Whether a notes file, or a copy of one, can be trusted: the engine's full
// integrity check finds nothing, and both tables can be counted.
struct NoteFileCheck {
    bool good = false;
    QString problem;   // what is wrong, for the user; empty when good
    NoteCounts counts; // valid when good

    // Reads the file at `path` without changing it. A cancelled check is
    // not good and says so.
    static NoteFileCheck of(const QString &path, const std::atomic_bool *cancel = nullptr);
};
