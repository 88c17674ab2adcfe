#include "tests/support/LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The longest a single poll waits, and so about how late a wait loop notices m_stopping.
constexpr int PollMilliseconds = 50;

// Port 0 lets the system choose, and getsockname reads back the one it gave.
int boundLocalSocket(quint16 &port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("bind failed");
    }
    port = ntohs(address.sin_port);
    return fd;
}

bool readable(int fd)
{
    // POLLIN is also reported when the peer closes, so the recv that follows returns 0 and callers
    // end.
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, PollMilliseconds) > 0;
}

// Each entry of fields must end with \r\n. Connection: close always comes last, followed by the
// blank line.
QByteArray head(int status, const QByteArray &reason, const QByteArray &fields)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n" + fields
        + "Connection: close\r\n\r\n";
}

QByteArray reasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    default: return "Status";
    }
}

} // namespace

// The port was bound a moment ago and is now closed with nothing listening, so a connection to it
// is expected to be refused.
quint16 refusedLocalPort()
{
    quint16 port = 0;
    ::close(boundLocalSocket(port));
    return port;
}

LocalHttpServer::LocalHttpServer()
{
    m_listener = boundLocalSocket(m_port);
    if (::listen(m_listener, 8) != 0) {
        ::close(m_listener);
        throw std::runtime_error("listen failed");
    }
    m_thread = std::thread([this] { run(); });
}

// The flag is set before the join, and the listener is closed only after the thread has ended, so
// run never polls a closed descriptor.
LocalHttpServer::~LocalHttpServer()
{
    m_stopping = true;
    m_thread.join();
    ::close(m_listener);
}

QString LocalHttpServer::url(const QByteArray &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QString::fromUtf8(path));
}

void LocalHttpServer::serve(const QByteArray &path, int status, const QByteArray &body,
                            bool announceLength)
{
    // Without Content-Length the client can only learn where the body ends when the connection
    // closes after sending.
    const QByteArray length =
        announceLength ? "Content-Length: " + QByteArray::number(body.size()) + "\r\n" : "";
    std::lock_guard lock(m_mutex);
    // Replaces any answer registered earlier for the same path.
    m_answers[path] = {Answer::Reply, head(status, reasonOf(status), length), body, 0};
}

void LocalHttpServer::redirect(const QByteArray &path, const QByteArray &location)
{
    std::lock_guard lock(m_mutex);
    m_answers[path] = {Answer::Reply,
                       head(302, "Found", "Location: " + location + "\r\nContent-Length: 0\r\n"),
                       {}, 0};
}

void LocalHttpServer::stallBeforeReply(const QByteArray &path)
{
    std::lock_guard lock(m_mutex);
    m_answers[path] = {Answer::Silence, {}, {}, 0};
}

void LocalHttpServer::stallAfterPart(const QByteArray &path, const QByteArray &body,
                                     qsizetype sentBytes)
{
    std::lock_guard lock(m_mutex);
    // The head announces the whole body, but only sentBytes are sent. With a 1000-byte body and
    // 400 sent, the client waits for 600 that never come.
    m_answers[path] = {Answer::Part,
                       head(200, "OK", "Content-Length: " + QByteArray::number(body.size()) + "\r\n"),
                       body, sentBytes};
}

void LocalHttpServer::trickle(const QByteArray &path, const QByteArray &body)
{
    std::lock_guard lock(m_mutex);
    // The body goes one byte at a time, each after about 500 ms, so ten bytes take about five
    // seconds.
    m_answers[path] = {Answer::Trickle,
                       head(200, "OK", "Content-Length: " + QByteArray::number(body.size()) + "\r\n"),
                       body, 0};
}

QList<QByteArray> LocalHttpServer::requestTargets() const
{
    std::lock_guard lock(m_mutex);
    return m_targets;
}

// Clients are served one after another, so a stalled answer delays every later connection until
// its peer closes or the server stops.
void LocalHttpServer::run()
{
    while (!m_stopping) {
        if (!readable(m_listener))
            continue;
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        answer(client);
        ::close(client);
    }
}

void LocalHttpServer::answer(int client)
{
    QByteArray request;
    if (!readRequest(client, request))
        return;
    // The target is the second word of the request line, and empty when the line has fewer words.
    const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
    const QByteArray target = requestLine.value(1);
    {
        std::lock_guard lock(m_mutex);
        m_targets.append(target);
    }

    const Answer answer = answerFor(target);
    switch (answer.kind) {
    case Answer::Reply:
        sendAll(client, answer.head + answer.body);
        break;
    case Answer::Silence:
        waitForPeerToClose(client);
        break;
    case Answer::Part:
        sendAll(client, answer.head + answer.body.left(answer.sentBytes));
        waitForPeerToClose(client);
        break;
    case Answer::Trickle:
        sendAll(client, answer.head);
        for (const char byte : answer.body) {
            if (peerClosesWithin(client, 500) || m_stopping
                || ::send(client, &byte, 1, MSG_NOSIGNAL) != 1)
                return;
        }
        break;
    }
}

bool LocalHttpServer::readRequest(int client, QByteArray &request)
{
    // Reads only up to the blank line that ends the head. A request body is left unread.
    while (!m_stopping && !request.contains("\r\n\r\n")) {
        if (!readable(client))
            continue;
        char buffer[4096];
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        request.append(buffer, got);
    }
    return !m_stopping;
}

void LocalHttpServer::waitForPeerToClose(int client)
{
    while (!m_stopping) {
        if (!readable(client))
            continue;
        char buffer[4096];
        if (::recv(client, buffer, sizeof buffer, 0) <= 0)
            return;
    }
}

bool LocalHttpServer::peerClosesWithin(int client, int milliseconds)
{
    for (int waited = 0; waited < milliseconds && !m_stopping; waited += PollMilliseconds) {
        if (!readable(client))
            continue;
        char buffer[4096];
        if (::recv(client, buffer, sizeof buffer, 0) <= 0)
            return true;
    }
    return false;
}

LocalHttpServer::Answer LocalHttpServer::answerFor(const QByteArray &target) const
{
    QByteArray path = target;
    // A proxy request names the whole address; its path is matched too.
    if (target.startsWith("http://")) {
        const qsizetype slash = target.indexOf('/', 7);
        path = slash < 0 ? QByteArray("/") : target.mid(slash);
    }
    std::lock_guard lock(m_mutex);
    // An answer registered for the full target takes precedence over one for its path.
    if (m_answers.contains(target))
        return m_answers.value(target);
    if (m_answers.contains(path))
        return m_answers.value(path);
    return {Answer::Reply, head(404, "Not Found", "Content-Length: 9\r\n"), "not found", 0};
}

void LocalHttpServer::sendAll(int client, const QByteArray &data)
{
    qsizetype sent = 0;
    // Sends the rest after a partial send. It ends early on an error or when stopping.
    while (sent < data.size() && !m_stopping) {
        const ssize_t n = ::send(client, data.constData() + sent, size_t(data.size() - sent),
                                 MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += n;
    }
}
