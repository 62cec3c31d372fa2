#include "SilentSoundServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantorell::testing {

SilentSoundServer::SilentSoundServer() {
    if (listener_.isListening())
        acceptor_ = std::thread([this] { acceptClients(); });
}

SilentSoundServer::~SilentSoundServer() {
    stopping_ = true;
    if (acceptor_.joinable())
        acceptor_.join();
    for (const int client : clients_)
        ::close(client);
}

void SilentSoundServer::acceptClients() {
    while (!stopping_) {
        pollfd waiting{listener_.descriptor(), POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const int client = ::accept4(listener_.descriptor(), nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        clients_.push_back(client);
        ++accepted_;
    }
}

} // namespace vantorell::testing
