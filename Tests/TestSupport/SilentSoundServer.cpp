#include "SilentSoundServer.h"

#include <QFile>

#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vantorell::testing {

SilentSoundServer::SilentSoundServer() : path_(folder_.filePath(QStringLiteral("native"))) {
    const QByteArray name = QFile::encodeName(path_);
    sockaddr_un address{};
    if (!folder_.isValid() || std::size_t(name.size()) >= sizeof address.sun_path)
        return;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return;
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0 ||
        ::listen(listener, 16) < 0) {
        ::close(listener);
        return;
    }
    listener_ = listener;
    acceptor_ = std::thread([this] { acceptClients(); });
}

SilentSoundServer::~SilentSoundServer() {
    stopping_ = true;
    if (acceptor_.joinable())
        acceptor_.join();
    for (const int client : clients_)
        ::close(client);
    if (listener_ >= 0)
        ::close(listener_);
}

QString SilentSoundServer::address() const {
    return QStringLiteral("unix:") + path_;
}

void SilentSoundServer::acceptClients() {
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        clients_.push_back(client);
        ++accepted_;
    }
}

} // namespace vantorell::testing
