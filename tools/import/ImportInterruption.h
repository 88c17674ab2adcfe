#pragma once

#include <QString>

#include <csignal>
#include <memory>

// An import interrupted by SIGINT, SIGTERM or SIGHUP ends as the signal
// ends any command (the shell sees 130, 143, 129), but first removes the
// new file it was writing and that file's journal: nothing half-written
// stays in the user's folder. The reader helper ends with its parent of
// itself (ContainedProcess).
//
// One object, made first thing in main(), holds the handlers while it
// lives; the handler only removes names prepared before, as a signal
// handler may.
class ImportInterruption {
public:
    ImportInterruption();
    ~ImportInterruption();
    ImportInterruption(const ImportInterruption &) = delete;
    ImportInterruption &operator=(const ImportInterruption &) = delete;

    // The file (and its journal) an interruption removes from now on, and
    // no longer once it is in place. Without an ImportInterruption alive,
    // nothing.
    static void removeOnInterruption(const QString &path);
    static void keepOnInterruption();

    // Holds the signals back while it lives, from before a file is made
    // until removeOnInterruption has its name: one that comes in between
    // is handled once the name is known, and the file goes with it.
    class Deferral {
    public:
        Deferral();
        ~Deferral();
        Deferral(const Deferral &) = delete;
        Deferral &operator=(const Deferral &) = delete;

    private:
        sigset_t m_previous;
    };

    struct PendingFiles;

private:
    std::unique_ptr<PendingFiles> m_pending;
};
