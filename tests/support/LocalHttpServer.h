#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <atomic>
#include <mutex>
#include <thread>

// A small HTTP/1.1 server on 127.0.0.1 with a port of its own, serving one
// connection at a time on its own thread. Each path is told how to answer;
// any other path gets 404. Every connection is closed after its answer.
class LocalHttpServer {
public:
    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer &) = delete;
    LocalHttpServer &operator=(const LocalHttpServer &) = delete;

    quint16 port() const { return m_port; }
    QString url(const QByteArray &path) const;

    // `path` is the request target's path, or the whole target as a proxy
    // receives it ("http://host/path").
    void serve(const QByteArray &path, int status, const QByteArray &body,
               bool announceLength = true);
    void redirect(const QByteArray &path, const QByteArray &location);
    // Reads the request and never answers.
    void stallBeforeReply(const QByteArray &path);
    // Announces the whole body, sends its first `sentBytes` and then nothing.
    void stallAfterPart(const QByteArray &path, const QByteArray &body, qsizetype sentBytes);
    // Announces the whole body and sends it two bytes a second, one every
    // half second: fast enough never to count as stalled.
    void trickle(const QByteArray &path, const QByteArray &body);

    // The request targets received so far, in order.
    QList<QByteArray> requestTargets() const;

private:
    struct Answer {
        enum Kind { Reply, Silence, Part, Trickle } kind = Reply;
        QByteArray head;
        QByteArray body;
        qsizetype sentBytes = 0;
    };

    void run();
    void answer(int client);
    bool readRequest(int client, QByteArray &request);
    void waitForPeerToClose(int client);
    bool peerClosesWithin(int client, int milliseconds);
    Answer answerFor(const QByteArray &target) const;
    void sendAll(int client, const QByteArray &data);

    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    QHash<QByteArray, Answer> m_answers;
    QList<QByteArray> m_targets;
    std::thread m_thread;
};

// A port on 127.0.0.1 on which nothing listens: bound once, then released.
quint16 refusedLocalPort();
