#include "common/ContainedProcess.h"

#include "common/AddressSanitizer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int SanitizerSlowdown = builtWithAddressSanitizer ? 4 : 1;

ProcessLimits scaled(ProcessLimits limits)
{
    limits.cpuTime *= SanitizerSlowdown;
    limits.clockTime *= SanitizerSlowdown;
    return limits;
}

// What run() collects of a helper's output at most: none has a reason to
// write more than a picture of the largest size a banner takes.
constexpr qint64 MaxCollectedOutput = 96 * 1024 * 1024;

void limit(int resource, rlim_t soft, rlim_t hard)
{
    const rlimit value{soft, hard};
    ::setrlimit(resource, &value);
}

} // namespace

ContainedProcess::ContainedProcess(const QString &helper, const QStringList &arguments,
                                   const ProcessLimits &limits)
    : m_helper(helper), m_arguments(arguments), m_limits(scaled(limits))
{
}

ContainedProcess::~ContainedProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(-1);
    }
}

bool ContainedProcess::start()
{
    const QString path = helperPath(m_helper);
    if (path.isEmpty())
        return false;
    m_process.setProgram(path);
    m_process.setArguments(m_arguments);
    m_process.setStandardErrorFile(QProcess::nullDevice());

    const rlim_t memory = rlim_t(m_limits.memoryBytes);
    const rlim_t cpu = rlim_t(m_limits.cpuTime.count());
    if constexpr (builtWithAddressSanitizer) {
        // The sanitizer's shadow memory alone exceeds any address-space
        // limit a helper could be given; its allocator enforces the bound
        // instead. A sanitizer's finding ends the helper as the fault it is:
        // by a signal.
        const qint64 megabytes = m_limits.memoryBytes / (1024 * 1024);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS"))
                               + QStringLiteral(":max_allocation_size_mb=%1:allocator_may_return_null=1"
                                                ":hard_rss_limit_mb=%2:abort_on_error=1")
                                     .arg(megabytes)
                                     .arg(megabytes + 1024));
        environment.insert(QStringLiteral("UBSAN_OPTIONS"),
                           environment.value(QStringLiteral("UBSAN_OPTIONS")) + QStringLiteral(":abort_on_error=1"));
        m_process.setProcessEnvironment(environment);
    }
    // Runs in the new process between fork and exec: system calls only.
    const pid_t caller = ::getpid();
    m_process.setChildProcessModifier([memory, cpu, caller] {
        // A helper outlives no caller, however the caller ends (also when
        // it ended before this line).
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != caller)
            ::_exit(127);
        limit(RLIMIT_CPU, cpu, cpu + 1);
        limit(RLIMIT_CORE, 0, 0);
        if (!builtWithAddressSanitizer)
            limit(RLIMIT_AS, memory, memory);
    });
    m_deadline = QDeadlineTimer(m_limits.clockTime);
    m_process.start(QIODevice::ReadWrite);
    return m_process.waitForStarted(-1);
}

ContainedProcess::End ContainedProcess::finish(std::chrono::milliseconds wait)
{
    if (m_process.state() != QProcess::NotRunning
        && !m_process.waitForFinished(wait.count() < 0 ? -1 : int(wait.count()))) {
        m_process.kill();
        m_process.waitForFinished(-1);
        return End::TimedOut;
    }
    return m_process.exitStatus() == QProcess::CrashExit ? End::Crashed : End::Exited;
}

ContainedProcess::Result ContainedProcess::run(const QString &helper, const QStringList &arguments,
                                               const QByteArray &input, const ProcessLimits &limits)
{
    ContainedProcess contained(helper, arguments, limits);
    Result result;
    if (!contained.start())
        return result;
    QProcess &process = contained.process();
    process.write(input);
    process.closeWriteChannel();

    // Waiting for output also hands the helper the rest of its input.
    const QDeadlineTimer deadline = contained.deadline();
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()
           && result.output.size() <= MaxCollectedOutput) {
        process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        result.output += process.readAllStandardOutput();
    }
    if (result.output.size() > MaxCollectedOutput) {
        process.kill();
        process.waitForFinished(-1);
        result.end = End::Crashed;
        return result;
    }
    result.end = contained.finish(std::chrono::milliseconds(qMax<qint64>(0, deadline.remainingTime())));
    result.output += process.readAllStandardOutput();
    result.exitCode = process.exitCode();
    return result;
}

QString ContainedProcess::helperPath(const QString &helper)
{
    // The program's own directory, read from the system so that it is known
    // before (and without) an application object.
    const QDir programDirectory = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).dir();
    for (const QString &candidate : {programDirectory.filePath(helper),
                                     programDirectory.filePath(QStringLiteral(QUORVANE_HELPER_DIRECTORY "/")
                                                               + helper)}) {
        const QFileInfo file(candidate);
        if (file.isFile() && file.isExecutable())
            return file.absoluteFilePath();
    }
    return {};
}
