#include "store/postgresql/PostgresqlSession.h"

#include "common/Failure.h"
#include "store/postgresql/PostgresQuery.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QScopeGuard>

#include <libpq-fe.h>

#include <cerrno>
#include <poll.h>

namespace {

// How often a waiting statement looks at the clock and lets the windows
// repaint, and after how long a wait it tells them.
constexpr int pollStepMs = 100;
constexpr qint64 reportAfterMs = 1000;

const QString lostSentence = QStringLiteral("与笔记数据库服务器的连接断开了，刚才的命令可能没有完成；下一个命令会重新连接。");
const QString refusedSentence = QStringLiteral("连不上笔记数据库服务器；下一个命令会再试一次。");
const QString timeoutSentence =
    QStringLiteral("笔记数据库服务器没能在限定的时间内做完这个命令，命令已撤销；下一个命令会再试一次。");
const QString lockSentence =
    QStringLiteral("另一台电脑正在修改笔记，等它让出的时间到了，这个命令已撤销；下一个命令会再试一次。");
const QString silentSentence =
    QStringLiteral("笔记数据库服务器 %1 秒没有答复，程序断开了连接，刚才的命令可能没有完成；下一个命令会重新连接。");

QString withSentence(const QString &sentence, const QString &serverText)
{
    return serverText.isEmpty() ? sentence : sentence + QLatin1Char('\n') + serverText;
}

QString serverText(const PGresult *result, PGconn *connection)
{
    const char *primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const QString text = QString::fromUtf8(primary ? primary : PQerrorMessage(connection)).trimmed();
    // libpq's own messages run on with an explanation on later lines.
    return text.section(QLatin1Char('\n'), 0, 0).trimmed();
}

// Ends of a session the server reports before it closes the connection:
// an administrator's shutdown or termination, a crash of another server
// process, a server that is starting or stopping.
bool endsTheSession(const QByteArray &state)
{
    return state.startsWith("08") || state == "57P01" || state == "57P02" || state == "57P03";
}

}

QList<std::pair<QString, QString>> PostgresqlSession::connectDefaults()
{
    // The server's end of the keepalives and of the unacknowledged-data
    // bound: a computer that vanished in the middle of a rename releases
    // its lock within seconds. A transaction left open (never by this
    // program, which ends each within its command) ends after a minute.
    const QString serverSettings =
        QStringLiteral("-c lock_timeout=%1s -c statement_timeout=%2s -c idle_in_transaction_session_timeout=60s "
                       "-c tcp_keepalives_idle=5 -c tcp_keepalives_interval=2 -c tcp_keepalives_count=3 "
                       "-c tcp_user_timeout=10000")
            .arg(lockTimeoutSeconds)
            .arg(statementTimeoutSeconds);
    return {
        {QStringLiteral("connect_timeout"), QString::number(connectTimeoutSeconds)},
        {QStringLiteral("keepalives"), QStringLiteral("1")},
        {QStringLiteral("keepalives_idle"), QStringLiteral("5")},
        {QStringLiteral("keepalives_interval"), QStringLiteral("2")},
        {QStringLiteral("keepalives_count"), QStringLiteral("3")},
        {QStringLiteral("tcp_user_timeout"), QStringLiteral("10000")},
        {QStringLiteral("options"), serverSettings},
    };
}

void PostgresqlSession::start(PGconn *connection)
{
    m_lost = false;
    m_silenceLimitMs = (statementTimeoutSeconds + silenceMarginSeconds) * 1000;
    // The driver's own statements after connecting are done: from here
    // every statement is sent and awaited without blocking, so that the
    // program's clock can end a wait.
    if (PQsetnonblocking(connection, 1) != 0)
        lose(withSentence(lostSentence, serverText(nullptr, connection)));
    // Dates are doubles: every digit that tells two of them apart. The
    // statement timeout as the address and the server left it, for the
    // program's clock.
    PostgresQuery settings(
        connection,
        QStringLiteral("SELECT set_config('extra_float_digits', '1', false), "
                       "CASE WHEN current_setting('synchronous_commit') = 'off' "
                       "THEN set_config('synchronous_commit', 'on', false) END, "
                       "extract(epoch FROM current_setting('statement_timeout')::interval) * 1000"),
        {}, this);
    settings.next();
    const auto statementTimeoutMs = qint64(settings.value(2).toDouble());
    m_silenceLimitMs = statementTimeoutMs > 0 ? statementTimeoutMs + silenceMarginSeconds * 1000 : 0;
}

void PostgresqlSession::awaitResult(PGconn *connection)
{
    QElapsedTimer waited;
    waited.start();
    QElapsedTimer silence;
    silence.start();
    bool reported = false;
    const auto endReport = qScopeGuard([&] {
        if (reported)
            m_report(false);
    });
    for (;;) {
        const int unsent = PQflush(connection);
        if (unsent < 0)
            lose(withSentence(lostSentence, serverText(nullptr, connection)));
        if (unsent == 0 && !PQisBusy(connection))
            return;
        pollfd socket{PQsocket(connection), short(POLLIN | (unsent > 0 ? POLLOUT : 0)), 0};
        const int ready = ::poll(&socket, 1, pollStepMs);
        if (ready < 0 && errno != EINTR)
            lose(withSentence(lostSentence, QString::fromLocal8Bit(strerror(errno))));
        if (ready > 0) {
            silence.restart();
            if ((socket.revents & (POLLIN | POLLERR | POLLHUP)) && !PQconsumeInput(connection))
                lose(withSentence(lostSentence, serverText(nullptr, connection)));
        } else if (m_silenceLimitMs > 0 && silence.hasExpired(m_silenceLimitMs)) {
            lose(silentSentence.arg((m_silenceLimitMs + 999) / 1000));
        }
        if (m_report && waited.hasExpired(reportAfterMs)) {
            reported = true;
            m_report(true);
        }
    }
}

void PostgresqlSession::lose(const QString &message)
{
    m_lost = true;
    throw Failure(message);
}

QString PostgresqlSession::failureMessage(const PGresult *result, PGconn *connection)
{
    const QString text = serverText(result, connection);
    const QByteArray state(result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr);
    if (PQstatus(connection) != CONNECTION_OK || endsTheSession(state))
        return withSentence(lostSentence, text);
    if (state == "57014") // a statement timeout, or a cancel request
        return withSentence(timeoutSentence, text);
    if (state == "55P03")
        return withSentence(lockSentence, text);
    return text;
}

QString PostgresqlSession::connectFailureMessage(const QString &serverText)
{
    return withSentence(refusedSentence, serverText);
}
