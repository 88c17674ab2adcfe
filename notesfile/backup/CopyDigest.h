#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>

// What a copy must hold, recorded when it was made: the SHA-256 of the
// finished copy in "<copy>.sha256" beside it, in the form `sha256sum -c`
// reads. The engine's integrity check sees a broken page, not a changed
// character inside a note; the digest sees any changed byte.
class CopyDigest {
public:
    enum class Verdict {
        Matches,
        Differs,  // the copy or its digest file changed after the copy was made
        Missing,  // a copy made before copies recorded their digest
        Cancelled,
    };

    static QString pathFor(const QString &copyPath);

    // Writes the digest of the finished copy at `contentPath`, which is
    // still to be renamed to `copyPath`, beside `copyPath`: durably, and
    // under a hidden name first, so that a digest file is always whole.
    // Throws Failure.
    static void record(const QString &contentPath, const QString &copyPath);
    static Verdict verify(const QString &copyPath, const std::atomic_bool *cancel = nullptr);
};
