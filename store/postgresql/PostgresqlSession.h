#pragma once

#include "store/NoteEngine.h"

#include <QList>
#include <QString>

#include <utility>

struct pg_conn;
struct pg_result;

// What the program asks of each of its sessions on a PostgreSQL server, and
// how the session's failures read for the user.
//
// An interactive program must never wait without end: connecting, every
// statement and the wait for another computer's lock each have a bound, and
// keepalives on both ends notice a peer that vanished within seconds, not
// the two hours of the system's default (a laptop that drops off the
// network in the middle of a rename would hold the lock that long). A
// server process that stops answering while the network stays up is
// noticed by nothing but a clock of the program's own: a statement whose
// server has been silent for the statement timeout and a margin ends here,
// and its connection is dropped, which rolls its transaction back on the
// server.
//
// Every acknowledged save must survive a crash of the server whatever its
// configuration: the session turns synchronous_commit on where the server
// or the role turned it off (a client may; a stronger setting is kept).
class PostgresqlSession {
public:
    // The bounds for an interactive program. The lock wait is the notes
    // file's; a statement has time for a search of every note of a large
    // store on a slow server.
    static constexpr int connectTimeoutSeconds = 5;
    static constexpr int lockTimeoutSeconds = 10;
    static constexpr int statementTimeoutSeconds = 20;
    // How long the server may stay silent past the statement timeout
    // before the program gives up on it.
    static constexpr int silenceMarginSeconds = 5;

    // The connection parameters (libpq's keywords) the program sets unless
    // the user's address does: the user's own choice wins. The server
    // settings go into "options", before the user's, so that the user's
    // "-c" settings come later and win there too.
    static QList<std::pair<QString, QString>> connectDefaults();

    // Told while a statement waits (see NoteEngine::WaitReport).
    void setWaitReport(NoteEngine::WaitReport report) { m_report = std::move(report); }
    // Around a connection attempt, which the driver makes in one call of
    // up to the connect timeout: the windows show the wait from its start.
    void reportWait(bool waiting) const
    {
        if (m_report)
            m_report(waiting);
    }

    // On a new connection: the session's settings. Throws Failure like a
    // statement.
    void start(pg_conn *connection);

    // Sends what libpq holds for the server and waits until a result can
    // be read without blocking, within the bound. Throws Failure when the
    // connection is lost or the server stays silent; after that the
    // connection must be closed (lostConnection()).
    void awaitResult(pg_conn *connection);
    bool lostConnection() const { return m_lost; }

    // The user's text for a failed statement: the server's own message,
    // after one sentence saying what happened and that the next command
    // tries again when the connection was lost, a timeout ended the
    // statement or the wait for a lock ended. `result` may be null.
    static QString failureMessage(const pg_result *result, pg_conn *connection);
    // The user's text for a connection that could not be made.
    static QString connectFailureMessage(const QString &serverText);

private:
    [[noreturn]] void lose(const QString &message);

    NoteEngine::WaitReport m_report;
    // The server's statement timeout and the margin, or none when the
    // server's administrator turned the statement timeout off.
    qint64 m_silenceLimitMs = 0;
    bool m_lost = false;
};
