#include "Vantorell/App/SingleInstance.h"

#include "Platform/Desktop/PrivateDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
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

// An exclusive lock on a file, held for the object's life; waits at most the given time.
class FileLock {
public:
    FileLock(const QString& path, std::chrono::milliseconds wait) {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0)
            return;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                locked_ = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR)
                return;
            if (std::chrono::steady_clock::now() >= deadline)
                return;
            QThread::msleep(10);
        }
    }
    ~FileLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool isLocked() const { return locked_; }

private:
    int fd_ = -1;
    bool locked_ = false;
};

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : SingleInstance(std::move(socketPath), Limits{}, parent) {}

SingleInstance::SingleInstance(QString socketPath, Limits limits, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)), limits_(limits) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultSocketPath() {
    const QString file = QStringLiteral("/vantorell-") + displayTag() + QStringLiteral(".socket");
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime + file;
    // The shared temp folder is open to every local user: anyone could have taken our name there.
    const QString shared = QDir::tempPath() + QStringLiteral("/vantorell-%1").arg(::geteuid());
    if (platform::PrivateDirectory::prepare(shared))
        return shared + file;
    const QString own = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                        QStringLiteral("/vantorell");
    QDir().mkpath(own);
    platform::PrivateDirectory::prepare(own);
    return own + file;
}

bool SingleInstance::askRunningCopyBeforeStart(const QString& socketPath) {
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0)
        return false;
    bool sent = false;
    // A listener with a full backlog refuses at once rather than making this launch wait.
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
        peerIsThisUser(descriptor)) {
        const ssize_t written =
            ::send(descriptor, reopenRequest.constData(), size_t(reopenRequest.size()), MSG_NOSIGNAL);
        sent = written == reopenRequest.size();
    }
    ::close(descriptor);
    return sent;
}

SingleInstance::Role SingleInstance::claim() {
    // Two launches at the same instant must not both find nobody and both listen.
    const FileLock lock(lockPath(), limits_.claimWait);
    if (!lock.isLocked())
        return Role::unavailable;
    return claimHoldingTheLock();
}

SingleInstance::Role SingleInstance::claimHoldingTheLock() {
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
        if (openConnections_ >= limits_.maxConnections || !peerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++openConnections_;
        connect(socket, &QObject::destroyed, this, [this] { --openConnections_; });
        QTimer::singleShot(limits_.idleTimeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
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
