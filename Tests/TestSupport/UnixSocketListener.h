#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vantorell::testing {

// A Unix socket listening in a folder of its own, where a sound server's stands: the test's sound
// servers take their clients from it. Closed when destroyed.
class UnixSocketListener {
public:
    UnixSocketListener() : path_(folder_.filePath(QStringLiteral("native"))) {
        sockaddr_un address{};
        if (!folder_.isValid() || !socketAddress(path_, address))
            return;
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener < 0)
            return;
        if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0 ||
            ::listen(listener, 16) < 0) {
            ::close(listener);
            return;
        }
        descriptor_ = listener;
    }
    ~UnixSocketListener() {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    UnixSocketListener(const UnixSocketListener&) = delete;
    UnixSocketListener& operator=(const UnixSocketListener&) = delete;

    bool isListening() const { return descriptor_ >= 0; }
    // The socket to accept clients on; -1 when it could not be made.
    int descriptor() const { return descriptor_; }
    // Such as "unix:/tmp/.../native", the form PULSE_SERVER takes.
    QString address() const { return QStringLiteral("unix:") + path_; }

    // `address` made to name the socket at `path`; false when the path is too long for one.
    static bool socketAddress(const QString& path, sockaddr_un& address) {
        const QByteArray name = QFile::encodeName(path);
        if (std::size_t(name.size()) >= sizeof address.sun_path)
            return false;
        address = {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        return true;
    }

private:
    QTemporaryDir folder_;
    QString path_;
    int descriptor_ = -1;
};

} // namespace vantorell::testing
