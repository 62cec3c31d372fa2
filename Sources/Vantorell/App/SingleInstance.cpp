#include "Vantorell/App/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>

#include <sys/socket.h>
#include <unistd.h>

namespace vantorell {

namespace {

constexpr int answerTimeoutMs = 2000;
const QByteArray reopenRequest = QByteArrayLiteral("reopen\n");
constexpr qint64 longestRequest = 64;

// Only processes of this user may drive the running copy, and a launch talks only to a copy of
// this user.
bool peerIsThisUser(qintptr descriptor) {
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::geteuid();
}

QString displayTag() {
    QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty())
        return QStringLiteral("nodisplay");
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    return display.replace(unsafe, QStringLiteral("_"));
}

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultSocketPath() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime + QStringLiteral("/vantorell-") + displayTag() + QStringLiteral(".socket");
    return QDir::tempPath() + QStringLiteral("/vantorell-%1-").arg(::geteuid()) + displayTag() +
           QStringLiteral(".socket");
}

SingleInstance::Role SingleInstance::claim() {
    // Asking first, rather than trying to listen first, also works where listening replaces a
    // socket file that is in the way.
    if (const std::optional<bool> asked = askRunningCopyToReopen())
        return *asked ? Role::secondary : Role::unavailable;
    QLocalServer::removeServer(socketPath_);
    return listen() ? Role::primary : Role::unavailable;
}

bool SingleInstance::listen() {
    if (!server_) {
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
    }
    return server_->listen(socketPath_);
}

std::optional<bool> SingleInstance::askRunningCopyToReopen() {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(answerTimeoutMs)) {
        if (socket.error() == QLocalSocket::ServerNotFoundError ||
            socket.error() == QLocalSocket::ConnectionRefusedError)
            return std::nullopt;
        return false;
    }
    if (!peerIsThisUser(socket.socketDescriptor()))
        return false;
    socket.write(reopenRequest);
    const bool sent = socket.waitForBytesWritten(answerTimeoutMs);
    socket.disconnectFromServer();
    return sent;
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        read(socket);
    }
}

void SingleInstance::read(QLocalSocket* socket) {
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > longestRequest)
            socket->abort();
        return;
    }
    const QByteArray request = socket->readLine(longestRequest + 1);
    socket->disconnectFromServer();
    if (request == reopenRequest)
        emit reopenRequested();
}

} // namespace vantorell
