#include "LoopbackHttpServer.h"

#include <QTcpSocket>

#include <memory>

namespace vantorell::testing {

struct LoopbackHttpServer::Connection {
    QTcpSocket* socket = nullptr;
    QByteArray buffer;
};

std::optional<QByteArray> LoopbackHttpServer::Request::header(const QByteArray& name) const {
    for (const auto& [headerName, value] : headers) {
        if (headerName.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

LoopbackHttpServer::LoopbackHttpServer() {
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { accept(); });
    server_.listen(QHostAddress::LocalHost, 0);
}

LoopbackHttpServer::~LoopbackHttpServer() {
    server_.close();
    for (const auto& connection : connections_) {
        QObject::disconnect(connection->socket, nullptr, &server_, nullptr);
        connection->socket->abort();
    }
}

QUrl LoopbackHttpServer::url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void LoopbackHttpServer::reply(int statusCode, QByteArray body, QByteArray contentType) {
    Reply reply;
    reply.statusCode = statusCode;
    reply.body = std::move(body);
    reply.contentType = std::move(contentType);
    reply_ = std::move(reply);
}

void LoopbackHttpServer::replyRaw(QByteArray bytes) {
    Reply reply;
    reply.raw = std::move(bytes);
    reply_ = std::move(reply);
}

void LoopbackHttpServer::sendOnNewestConnection(const QByteArray& bytes) {
    if (!connections_.empty())
        connections_.back()->socket->write(bytes);
}

void LoopbackHttpServer::streamOnNewestConnection(const QByteArray& head, const QByteArray& piece,
                                                  qint64 maxPieces) {
    if (connections_.empty())
        return;
    QTcpSocket* socket = connections_.back()->socket;
    auto pieces = std::make_shared<qint64>(0);
    auto topUp = [socket, piece, maxPieces, pieces] {
        // Keep a little queued so the stream follows the client's pace instead of piling up here.
        while (*pieces < maxPieces && socket->state() == QAbstractSocket::ConnectedState &&
               socket->bytesToWrite() < 4 * piece.size()) {
            socket->write(piece);
            ++*pieces;
        }
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, &server_, topUp);
    socket->write(head);
    topUp();
}

void LoopbackHttpServer::closeNewestConnection() {
    if (!connections_.empty())
        connections_.back()->socket->disconnectFromHost();
}

QUrl LoopbackHttpServer::closedPortURL(const QString& path) {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
}

void LoopbackHttpServer::accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(&server_);
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        Connection* raw = connection.get();
        connections_.push_back(std::move(connection));
        QObject::connect(socket, &QTcpSocket::readyRead, &server_, [this, raw] { readFrom(*raw); });
    }
}

void LoopbackHttpServer::readFrom(Connection& connection) {
    connection.buffer += connection.socket->readAll();
    const qsizetype headerEnd = connection.buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;

    Request request;
    const QList<QByteArray> lines = connection.buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() >= 2) {
        request.method = requestLine.at(0);
        request.target = requestLine.at(1);
    }
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
        if (line.left(colon).compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = line.mid(colon + 1).trimmed().toLongLong();
    }
    const qsizetype bodyStart = headerEnd + 4;
    if (connection.buffer.size() - bodyStart < contentLength)
        return;
    request.body = connection.buffer.mid(bodyStart, contentLength);
    connection.buffer.clear();
    requests_.append(std::move(request));
    answer(connection.socket);
}

void LoopbackHttpServer::answer(QTcpSocket* socket) {
    if (!reply_.answer)
        return;
    if (reply_.raw) {
        socket->write(*reply_.raw);
    } else {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply_.statusCode) + " Reply\r\n";
        head += "Content-Length: " + QByteArray::number(reply_.body.size()) + "\r\n";
        if (!reply_.contentType.isEmpty())
            head += "Content-Type: " + reply_.contentType + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head + reply_.body);
    }
    socket->disconnectFromHost();
}

} // namespace vantorell::testing
