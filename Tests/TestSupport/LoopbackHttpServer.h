#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QUrl>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTcpSocket;

namespace vantorell::testing {

// A minimal HTTP/1.1 server on 127.0.0.1 and an ephemeral port for tests of HTTP clients. It
// records every request as it came in and answers each with the configured reply, closing the
// connection after it. It stops listening when destroyed.
class LoopbackHttpServer {
public:
    struct Request {
        QByteArray method;
        QByteArray target;
        // In the order they were sent, names as written.
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;

        // The value of the first header of that name (case-insensitive); none when absent.
        std::optional<QByteArray> header(const QByteArray& name) const;
    };

    struct Reply {
        int statusCode = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        // When set, written to the socket instead of a well-formed reply (for broken replies).
        std::optional<QByteArray> raw;
        // False: take the request and never answer.
        bool answer = true;
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    bool isListening() const { return server_.isListening(); }
    quint16 port() const { return server_.serverPort(); }
    QUrl url(const QString& path = QStringLiteral("/")) const;

    void setReply(Reply reply) { reply_ = std::move(reply); }
    void reply(int statusCode, QByteArray body, QByteArray contentType = "application/json");
    // Answers with exactly these bytes, then closes.
    void replyRaw(QByteArray bytes);
    // Ends the newest connection once what was written to it has gone out.
    void closeNewestConnection();
    // Takes requests and never answers them.
    void neverAnswer() { reply_.answer = false; }
    // Writes `bytes` on the newest connection and leaves it open, for replies that trickle in.
    void sendOnNewestConnection(const QByteArray& bytes);

    // Writes `head` on the newest connection, then `piece` over and over as the client takes it,
    // at most `maxPieces` times or until the client goes away; for replies that never end.
    void streamOnNewestConnection(const QByteArray& head, const QByteArray& piece, qint64 maxPieces);

    // Complete requests received so far.
    const QList<Request>& requests() const { return requests_; }

    // A loopback URL on which nothing listens: the port was just free and is closed again.
    static QUrl closedPortURL(const QString& path = QStringLiteral("/"));

private:
    struct Connection;

    void accept();
    void readFrom(Connection& connection);
    void answer(QTcpSocket* socket);

    QTcpServer server_;
    Reply reply_;
    QList<Request> requests_;
    std::vector<std::unique_ptr<Connection>> connections_;
};

} // namespace vantorell::testing
