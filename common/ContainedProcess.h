#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>

// The bounds of a helper that reads untrusted input with a parser written
// in C: whatever the input makes the parser do, the helper ends within them.
// A helper built with AddressSanitizer is given four times the time.
struct ProcessLimits {
    // Address space. Under AddressSanitizer, which reserves vast address
    // ranges of its own, the largest single allocation and the resident
    // size are bounded to it instead.
    qint64 memoryBytes = 1024LL * 1024 * 1024;
    // Processor time; the helper is killed when it is used up.
    std::chrono::seconds cpuTime{10};
    // Time on the clock from the start: run() kills the helper then, and a
    // caller that streams from it reads until deadline().
    std::chrono::milliseconds clockTime{10000};
};

// One helper program of ours, started with the limits above so that a
// crash, a hang or a runaway allocation inside it ends the helper only:
// the caller learns how it ended and turns that into its own failure.
// Its error output is discarded, and it is killed when its caller ends.
class ContainedProcess {
public:
    enum class End {
        Exited,     // ended by itself; see exitCode()
        Crashed,    // killed by a signal: a fault, or a limit reached
        TimedOut,   // still running at the clock limit, and killed
        NotStarted, // missing, or not runnable
    };

    // `helper`: the file name of a helper program installed with this one.
    ContainedProcess(const QString &helper, const QStringList &arguments, const ProcessLimits &limits);
    ~ContainedProcess();
    ContainedProcess(const ContainedProcess &) = delete;
    ContainedProcess &operator=(const ContainedProcess &) = delete;

    // False when the helper cannot be found or started.
    bool start();
    // The running helper: its standard input and output.
    QProcess &process() { return m_process; }
    // When the clock limit passes, counted from the start.
    QDeadlineTimer deadline() const { return m_deadline; }
    // Waits until the helper has ended, at most `wait` (-1: no limit),
    // killing it after that.
    End finish(std::chrono::milliseconds wait);
    int exitCode() const { return m_process.exitCode(); }
    // The signal that ended a crashed helper.
    int signal() const { return m_process.exitCode(); }

    // Starts the helper, gives it `input` on its standard input, and
    // collects its standard output until it ends or the clock limit passes.
    struct Result {
        End end = End::NotStarted;
        int exitCode = -1;
        QByteArray output;
    };
    static Result run(const QString &helper, const QStringList &arguments, const QByteArray &input,
                      const ProcessLimits &limits);

    // Where the helper of that name lies: beside the running program (as
    // in the build tree), else in the helper directory of the installed
    // layout; empty when in neither.
    static QString helperPath(const QString &helper);

private:
    QString m_helper;
    QStringList m_arguments;
    ProcessLimits m_limits;
    QProcess m_process;
    QDeadlineTimer m_deadline;
};
