#pragma once

#include <QByteArray>
#include <QUrl>

#include <atomic>
#include <thread>
#include <vector>

namespace vantorell::testing {

// An HTTP server on 127.0.0.1 that runs on a thread of its own, so it keeps writing whatever the
// client's thread does. On each connection it takes one request and sends the next reply: `head`,
// then `piece` over and over, up to `maxPieces` times or until a write fails because the client
// closed the connection. It counts the bytes the kernel took from it: what a client would have had
// to read or refuse.
class StreamingHttpServer {
public:
    struct Reply {
        QByteArray head;
        QByteArray piece;
        qint64 maxPieces = 1;
    };

    StreamingHttpServer(QByteArray head, QByteArray piece, qint64 maxPieces);
    // One reply per connection, in order; connections beyond them are closed at once.
    explicit StreamingHttpServer(std::vector<Reply> replies);
    ~StreamingHttpServer();
    StreamingHttpServer(const StreamingHttpServer&) = delete;
    StreamingHttpServer& operator=(const StreamingHttpServer&) = delete;

    QUrl url(const QString& path = QStringLiteral("/")) const;

    // The most that can be in flight on a loopback connection whose reader stopped: the largest
    // receive and send buffers the kernel may grow a TCP socket to, and a megabyte to spare. A
    // client that stopped reading at `n` bytes lets a server send no more than n plus this.
    static qint64 inFlightBound();

    // Body bytes of the current (or last) reply handed to the kernel so far.
    qint64 bodyBytesSent() const { return bodyBytesSent_.load(); }
    // Replies ended so far: a write failed or every piece went out.
    int repliesEnded() const { return repliesEnded_.load(); }
    // True once the first reply ended.
    bool finished() const { return repliesEnded() > 0; }
    // True when the last reply ended because the client closed the connection under it.
    bool refusedByClient() const { return refused_.load(); }

    // Replies whose framing never ends, none of it body: what comes before (`head`) and a `piece`
    // to send over and over. A client must give them up once their framing passes its limit.
    struct EndlessFraming {
        const char* name;
        QByteArray head;
        QByteArray piece;
    };
    static std::vector<EndlessFraming> endlessFramings() {
        const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        const QByteArray padding(1000, 'p');
        return {
            {"endless 100 Continue heads", {}, "HTTP/1.1 100 Continue\r\nX-Padding: " + padding + "\r\n\r\n"},
            {"endless trailer lines", chunked + "2\r\n{}\r\n0\r\n", "X-Padding: " + padding + "\r\n"},
            {"endless chunk-extension lines", chunked, "1;padding=" + padding + "\r\nx\r\n"},
            {"one head that never ends", "HTTP/1.1 200 OK\r\n", "X-Padding: " + padding + "\r\n"},
        };
    }
    // Far more than any limit and the kernel's buffers hold, so a client reading on is told apart.
    static constexpr qint64 endlessBytes = 128 * 1024 * 1024;

private:
    void serve();
    void serveOne(int connection, const Reply& reply);

    std::vector<Reply> replies_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::atomic<qint64> bodyBytesSent_{0};
    std::atomic<int> repliesEnded_{0};
    std::atomic<bool> refused_{false};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace vantorell::testing
