#include "SlowSoundServer.h"

#include <QByteArray>

#include <deque>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace vantorell::testing {

namespace {

using Clock = std::chrono::steady_clock;

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL);
        if (written <= 0)
            return false;
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

// One client and its connection to the real server, with what the server said that is not due yet.
struct Pair {
    int client = -1;
    int server = -1;
    std::deque<std::pair<Clock::time_point, QByteArray>> held;
    bool closed = false;

    ~Pair() {
        ::close(client);
        ::close(server);
    }
};

} // namespace

SlowSoundServer::SlowSoundServer(const QString& serverAddress, std::chrono::milliseconds delay)
    : serverPath_(serverAddress.startsWith(QStringLiteral("unix:")) ? serverAddress.mid(5) : serverAddress),
      delay_(delay) {
    if (listener_.isListening())
        relay_ = std::thread([this] { relay(); });
}

SlowSoundServer::~SlowSoundServer() {
    stopping_ = true;
    if (relay_.joinable())
        relay_.join();
}

void SlowSoundServer::relay() {
    std::vector<std::unique_ptr<Pair>> pairs;
    char buffer[65536];
    while (!stopping_) {
        // Wakes for the next held message that falls due, and at least every 20 ms to see whether
        // it is to stop.
        auto wait = std::chrono::milliseconds(20);
        const Clock::time_point now = Clock::now();
        for (const auto& pair : pairs)
            if (!pair->held.empty())
                wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::max(pair->held.front().first - now, Clock::duration::zero())));
        std::vector<pollfd> watched{{listener_.descriptor(), POLLIN, 0}};
        for (const auto& pair : pairs) {
            watched.push_back({pair->client, POLLIN, 0});
            watched.push_back({pair->server, POLLIN, 0});
        }
        ::poll(watched.data(), watched.size(), int(wait.count()));

        if (watched[0].revents & POLLIN) {
            const int client = ::accept4(listener_.descriptor(), nullptr, nullptr, SOCK_CLOEXEC);
            sockaddr_un address{};
            const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (client >= 0 && server >= 0 && UnixSocketListener::socketAddress(serverPath_, address) &&
                ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
                auto pair = std::make_unique<Pair>();
                pair->client = client;
                pair->server = server;
                pairs.push_back(std::move(pair));
                ++accepted_;
            } else {
                if (client >= 0)
                    ::close(client);
                if (server >= 0)
                    ::close(server);
            }
        }
        // A client taken just now was not watched yet.
        const std::size_t watchedPairs = (watched.size() - 1) / 2;
        for (std::size_t index = 0; index < watchedPairs; ++index) {
            Pair& pair = *pairs[index];
            if (watched[1 + 2 * index].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t read = ::recv(pair.client, buffer, sizeof buffer, 0);
                if (read <= 0 || !writeAll(pair.server, buffer, std::size_t(read)))
                    pair.closed = true;
            }
            if (watched[2 + 2 * index].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t read = ::recv(pair.server, buffer, sizeof buffer, 0);
                if (read <= 0)
                    pair.closed = true;
                else
                    pair.held.emplace_back(Clock::now() + delay_, QByteArray(buffer, qsizetype(read)));
            }
        }
        for (const auto& pair : pairs) {
            while (!pair->held.empty() && pair->held.front().first <= Clock::now()) {
                if (!writeAll(pair->client, pair->held.front().second.constData(),
                              std::size_t(pair->held.front().second.size())))
                    pair->closed = true;
                pair->held.pop_front();
            }
        }
        std::erase_if(pairs, [](const auto& pair) { return pair->closed; });
    }
}

} // namespace vantorell::testing
