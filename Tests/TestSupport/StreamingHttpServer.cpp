#include "StreamingHttpServer.h"

#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace vantorell::testing {

namespace {

// Waits until `fd` is ready for `events` or `stopping` is set; false when stopping.
bool waitFor(int fd, short events, const std::atomic<bool>& stopping) {
    while (!stopping.load()) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, 100);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
    return false;
}

// Writes all of `bytes`; false when the connection failed or the server is stopping.
bool writeAll(int fd, const char* bytes, qint64 size, const std::atomic<bool>& stopping,
              std::atomic<qint64>* counter) {
    qint64 written = 0;
    while (written < size) {
        if (!waitFor(fd, POLLOUT, stopping))
            return false;
        const ssize_t sent = ::send(fd, bytes + written, size_t(size - written), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return false;
        }
        written += sent;
        if (counter)
            *counter += sent;
    }
    return true;
}

} // namespace

StreamingHttpServer::StreamingHttpServer(QByteArray head, QByteArray piece, qint64 maxPieces)
    : StreamingHttpServer(std::vector<Reply>{{std::move(head), std::move(piece), maxPieces}}) {}

StreamingHttpServer::StreamingHttpServer(std::vector<Reply> replies) : replies_(std::move(replies)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 4);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

StreamingHttpServer::~StreamingHttpServer() {
    stopping_ = true;
    thread_.join();
    ::close(listener_);
}

qint64 StreamingHttpServer::inFlightBound() {
    auto largest = [](const char* path, qint64 fallback) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            return fallback;
        const QList<QByteArray> fields = file.readAll().simplified().split(' ');
        bool valid = false;
        const qint64 value = fields.size() == 3 ? fields.at(2).toLongLong(&valid) : 0;
        return valid ? value : fallback;
    };
    return largest("/proc/sys/net/ipv4/tcp_rmem", 6 << 20) + largest("/proc/sys/net/ipv4/tcp_wmem", 4 << 20) +
           (1 << 20);
}

QUrl StreamingHttpServer::url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path));
}

void StreamingHttpServer::serve() {
    for (const Reply& reply : replies_) {
        if (!waitFor(listener_, POLLIN, stopping_))
            return;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            return;
        serveOne(connection, reply);
        ::close(connection);
        ++repliesEnded_;
    }
    // Later connections find nobody listening.
}

void StreamingHttpServer::serveOne(int connection, const Reply& reply) {
    // Read the request up to the end of its headers, then its body by its Content-Length.
    QByteArray request;
    qsizetype bodyStart = -1;
    qint64 contentLength = 0;
    while (!stopping_.load()) {
        if (bodyStart >= 0 && request.size() - bodyStart >= contentLength)
            break;
        if (!waitFor(connection, POLLIN, stopping_))
            break;
        char buffer[65536];
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            break;
        }
        request.append(buffer, got);
        if (bodyStart < 0) {
            const qsizetype end = request.indexOf("\r\n\r\n");
            if (end < 0)
                continue;
            bodyStart = end + 4;
            for (const QByteArray& line : request.left(end).split('\n')) {
                const qsizetype colon = line.indexOf(':');
                if (colon > 0 &&
                    line.left(colon).trimmed().compare("Content-Length", Qt::CaseInsensitive) == 0)
                    contentLength = line.mid(colon + 1).trimmed().toLongLong();
            }
        }
    }
    bodyBytesSent_ = 0;
    refused_ = false;
    bool complete = writeAll(connection, reply.head.constData(), reply.head.size(), stopping_, nullptr);
    for (qint64 i = 0; complete && i < reply.maxPieces; ++i)
        complete =
            writeAll(connection, reply.piece.constData(), reply.piece.size(), stopping_, &bodyBytesSent_);
    if (!complete && !stopping_.load())
        refused_ = true;
}

} // namespace vantorell::testing
