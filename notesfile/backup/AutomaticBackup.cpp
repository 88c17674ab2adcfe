/*
 * At most one backup thread runs at a time. backupIfDue decides on the object's thread whether a
 * copy is due; the worker waits out the start delay, runs NoteBackup and posts its Outcome back;
 * deliver then joins the thread and updates the copy day, the failure time and the reported kinds.
 */
#include "notesfile/backup/AutomaticBackup.h"

#include "notesfile/backup/BackupFolder.h"
#include "notesfile/backup/NoteBackup.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

#include <algorithm>

namespace {

// After a failed attempt: long enough that a full disk is not tried at
// every reload, short enough that a passing trouble costs no day's copy.
constexpr qint64 retryAfterSeconds = 3600;

}

AutomaticBackup::AutomaticBackup(QString notesFile, std::chrono::milliseconds startDelay, QObject *parent)
    : QObject(parent), m_notesFile(std::move(notesFile)), m_startDelay(startDelay)
{
}

AutomaticBackup::~AutomaticBackup()
{
    if (m_thread) {
        m_cancel = true;
        m_thread->wait();
        delete m_thread;
    }
}

bool AutomaticBackup::backupIfDue(const QDateTime &now)
{
    // A copy already running, or one already made on this day, ends the check.
    if (m_thread || m_lastCopyDay == now.date())
        return false;
    // Within an hour after a failure nothing is tried; a failure stamped later than now, as after
    // the clock went back, does not block.
    if (m_lastFailure.isValid() && m_lastFailure.secsTo(now) < retryAfterSeconds && m_lastFailure <= now)
        return false;
    const QString notesFile = QDir::current().absoluteFilePath(m_notesFile);
    // A copy of the day that changed since it was made is no copy: another is taken.
    if (BackupFolder(notesFile).hasVerifiedCopyTakenOn(now.date())) {
        m_lastCopyDay = now.date();
        return false;
    }
    m_attemptAt = now;
    m_cancel = false;
    // The lambda captures `this`, which stays valid because the destructor joins the thread before
    // the members go away.
    m_thread = QThread::create([this, notesFile, now] {
        Outcome outcome;
        try {
            const QDeadlineTimer start(m_startDelay);
            // Sleeping in slices of at most 50 ms lets a cancel cut the start delay short instead
            // of waiting out the full 10 s default.
            while (!start.hasExpired() && !m_cancel)
                QThread::msleep(std::clamp<qint64>(start.remainingTime(), 0, 50));
            NoteBackup backup(notesFile);
            backup.setCancelFlag(&m_cancel);
            outcome.path = backup.create(now).path;
            outcome.good = true;
        } catch (const BackupFailure &failure) {
            outcome.kind = failure.kind();
            outcome.message = failure.message();
        } catch (const std::exception &failure) {
            outcome.message = failureMessage(failure);
        }
        // Delivered on this object's thread, or dropped with the object.
        QMetaObject::invokeMethod(this, [this, outcome] { deliver(outcome); }, Qt::QueuedConnection);
    });
    m_thread->setObjectName(QStringLiteral("automatic backup"));
    m_thread->start();
    return true;
}

void AutomaticBackup::waitForFinished()
{
    if (!m_thread)
        return;
    m_thread->wait();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void AutomaticBackup::deliver(const Outcome &outcome)
{
    // The posted call can arrive before the thread function has returned, so the thread is joined
    // before it is deleted.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    using Kind = BackupFailure::Kind;
    if (outcome.good) {
        m_lastCopyDay = m_attemptAt.date();
        m_lastFailure = {};
        Q_EMIT backedUp(outcome.path);
    } else if (outcome.kind != Kind::Cancelled && outcome.kind != Kind::CopyingElsewhere) {
        m_lastFailure = m_attemptAt;
        if (!m_reportedKinds.contains(int(outcome.kind))) {
            m_reportedKinds.insert(int(outcome.kind));
            Q_EMIT failed(outcome.message);
        }
    }
    Q_EMIT finished();
}
