/*
 * Runs this same executable as a child with the given arguments and splits its standard output
 * into newline-ended report lines, which take() turns into state: readiness, read count and
 * longest read, the write under way, and acknowledged or failed writes. A "begin" line makes a
 * write pending; a later "ack" moves it to the acknowledged list and an "error" line to the failed
 * list. Bytes after the last newline stay in the buffer until their newline arrives.
 */
#include "bench/StressChild.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

StressChild::StressChild(const QStringList &arguments)
{
    // The children's own warnings (Qt's, on a display-less machine) are
    // not part of the report.
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start(QCoreApplication::applicationFilePath(), arguments, QIODevice::ReadOnly);
    m_process.waitForStarted();
}

StressChild::~StressChild()
{
    if (running()) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

bool StressChild::read(int waitMs)
{
    // Waits only when nothing is buffered, so output already there is parsed at once; a wait that
    // times out still goes on to read.
    if (running() && m_process.bytesAvailable() == 0)
        m_process.waitForReadyRead(waitMs);
    m_buffer += m_process.readAllStandardOutput();
    qsizetype end;
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        take(m_buffer.left(end));
        m_buffer.remove(0, end + 1);
    }
    // An ended child still gives true while unread output remains, so callers can loop until it is
    // drained.
    return running() || m_process.bytesAvailable() > 0;
}

bool StressChild::waitUntilReady(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_ready && !deadline.hasExpired()) {
        // Clamped to at least 1 ms so the wait passed on is never zero or negative.
        if (!read(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
    }
    return m_ready;
}

void StressChild::kill()
{
    m_process.kill();
    m_process.waitForFinished();
    // Drains what the killed child wrote; a line cut short has no newline and stays in the buffer
    // unparsed.
    while (read(0)) {
    }
}

QList<StressOperation> StressChild::takeAcknowledged()
{
    return std::exchange(m_acknowledged, {});
}

void StressChild::take(const QByteArray &line)
{
    if (line == "ready") {
        m_ready = true;
    } else if (line.startsWith("read\t")) {
        ++m_reads;
        // mid(5) skips "read\t"; non-numeric text gives 0 and still counts as a read.
        m_longestReadMs = qMax(m_longestReadMs, line.mid(5).toInt());
    } else if (line == "ack" && m_pending) {
        m_acknowledged << *m_pending;
        m_pending.reset();
    } else if (line.startsWith("begin\t")) {
        // A new "begin" replaces an earlier pending write without recording it; a malformed one
        // leaves nothing pending.
        m_pending = StressOperation::decode(line.mid(6));
        if (!m_pending)
            ++m_malformed;
    } else if (line.startsWith("error\t")) {
        m_errors << QString::fromUtf8(line.mid(6));
        if (m_pending)
            m_failedWrites << *m_pending;
        m_pending.reset();
    } else {
        ++m_malformed;
    }
}
