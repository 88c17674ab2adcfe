#pragma once

#include "bench/StressOperation.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QStringList>

#include <optional>

// A stress writer or reader (see StressWriter.cpp) run as a child process of
// this program, and what its report lines told so far. Only whole lines
// count: a line a kill cut short tells nothing.
class StressChild {
public:
    // Starts this program with `arguments` ("stress-writer", DIR, ...).
    explicit StressChild(const QStringList &arguments);
    ~StressChild();
    StressChild(const StressChild &) = delete;
    StressChild &operator=(const StressChild &) = delete;

    // Reads what arrived within `waitMs`; false once the child has ended and
    // everything it wrote has been read.
    bool read(int waitMs);
    // Waits for "ready"; false when the child ended or `timeoutMs` passed first.
    bool waitUntilReady(int timeoutMs);
    // SIGKILL, then whatever it had written.
    void kill();
    bool running() const { return m_process.state() != QProcess::NotRunning; }

    // The acknowledged writes not yet taken, in the order they were made.
    QList<StressOperation> takeAcknowledged();
    // The write begun and neither acknowledged nor failed: made or not.
    const std::optional<StressOperation> &pending() const { return m_pending; }
    const QStringList &errors() const { return m_errors; }
    // The writes that ended in an error, in order.
    const QList<StressOperation> &failedWrites() const { return m_failedWrites; }
    int reads() const { return m_reads; }
    int longestReadMs() const { return m_longestReadMs; }
    int malformedLines() const { return m_malformed; }

private:
    void take(const QByteArray &line);

    QProcess m_process;
    QByteArray m_buffer;
    bool m_ready = false;
    std::optional<StressOperation> m_pending;
    QList<StressOperation> m_acknowledged;
    QStringList m_errors;
    QList<StressOperation> m_failedWrites;
    int m_reads = 0;
    int m_longestReadMs = 0;
    int m_malformed = 0;
};
