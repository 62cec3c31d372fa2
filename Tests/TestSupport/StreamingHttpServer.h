#pragma once

#include <QByteArray>
#include <QUrl>

#include <atomic>
#include <thread>

namespace vantorell::testing {

// An HTTP server on 127.0.0.1 that runs on a thread of its own, so it keeps writing whatever the
// client's thread does. It takes one request, sends `head`, then `piece` over and over, up to
// `maxPieces` times or until a write fails because the client closed the connection. It counts
// the bytes the kernel took from it: what a client would have had to read or refuse.
class StreamingHttpServer {
public:
    StreamingHttpServer(QByteArray head, QByteArray piece, qint64 maxPieces);
    ~StreamingHttpServer();
    StreamingHttpServer(const StreamingHttpServer&) = delete;
    StreamingHttpServer& operator=(const StreamingHttpServer&) = delete;

    QUrl url(const QString& path = QStringLiteral("/")) const;

    // Body bytes handed to the kernel so far.
    qint64 bodyBytesSent() const { return bodyBytesSent_.load(); }
    // True once the server stopped writing: a write failed or every piece went out.
    bool finished() const { return finished_.load(); }
    // True when it stopped because the client closed the connection under it.
    bool refusedByClient() const { return refused_.load(); }

private:
    void serve();

    QByteArray head_;
    QByteArray piece_;
    qint64 maxPieces_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::atomic<qint64> bodyBytesSent_{0};
    std::atomic<bool> finished_{false};
    std::atomic<bool> refused_{false};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace vantorell::testing
