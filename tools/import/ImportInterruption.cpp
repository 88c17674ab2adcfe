#include "tools/import/ImportInterruption.h"

#include <QFile>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr const char JournalSuffix[] = "-journal";

}

// What the handler reads. Written only while the signals are blocked, so
// that the handler never sees a name half-written.
struct ImportInterruption::PendingFiles {
    char file[PATH_MAX] = {};
    char journal[PATH_MAX] = {};
    bool armed = false;
};

namespace {

using PendingFiles = ImportInterruption::PendingFiles;

// A signal handler can reach the living object only through this.
std::atomic<PendingFiles *> active{nullptr};

void removeAndEnd(int signal)
{
    if (PendingFiles *pending = active.load(); pending && pending->armed) {
        ::unlink(pending->file);
        ::unlink(pending->journal);
    }
    // Ended by the signal itself, as the caller expects of an interrupted
    // command: it is delivered once this handler returns.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

sigset_t handledSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : Signals)
        sigaddset(&set, signal);
    return set;
}

} // namespace

ImportInterruption::Deferral::Deferral()
{
    const sigset_t set = handledSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, &m_previous);
}

ImportInterruption::Deferral::~Deferral()
{
    ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

namespace {

// Runs `change` with the handled signals blocked.
template <typename Change>
void blocked(Change change)
{
    const ImportInterruption::Deferral deferral;
    change();
}

} // namespace

ImportInterruption::ImportInterruption() : m_pending(std::make_unique<PendingFiles>())
{
    active = m_pending.get();
    struct sigaction action {};
    action.sa_handler = removeAndEnd;
    action.sa_mask = handledSignals();
    for (const int signal : Signals) {
        // A signal the caller chose to ignore (nohup) stays ignored.
        struct sigaction previous {};
        ::sigaction(signal, nullptr, &previous);
        if (previous.sa_handler != SIG_IGN)
            ::sigaction(signal, &action, nullptr);
    }
}

ImportInterruption::~ImportInterruption()
{
    blocked([] {
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        for (const int signal : Signals) {
            struct sigaction current {};
            ::sigaction(signal, nullptr, &current);
            if (current.sa_handler == removeAndEnd)
                ::sigaction(signal, &fallback, nullptr);
        }
        active = nullptr;
    });
}

void ImportInterruption::removeOnInterruption(const QString &path)
{
    const QByteArray file = QFile::encodeName(path);
    if (file.size() + qsizetype(sizeof JournalSuffix) > PATH_MAX)
        return;
    blocked([&] {
        if (PendingFiles *pending = active.load()) {
            std::memcpy(pending->file, file.constData(), size_t(file.size()) + 1);
            std::memcpy(pending->journal, file.constData(), size_t(file.size()));
            std::memcpy(pending->journal + file.size(), JournalSuffix, sizeof JournalSuffix);
            pending->armed = true;
        }
    });
}

void ImportInterruption::keepOnInterruption()
{
    blocked([] {
        if (PendingFiles *pending = active.load())
            pending->armed = false;
    });
}
