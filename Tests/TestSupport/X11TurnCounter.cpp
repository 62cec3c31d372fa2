#include "X11TurnCounter.h"

#include <QFile>

#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <memory>
#include <vector>

namespace vantorell::testing {

namespace {

QString socketPathOf(int display) { return QStringLiteral("/tmp/.X11-unix/X%1").arg(display); }

int connectTo(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    std::strncpy(address.sun_path, bytes.constData(), sizeof(address.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Writes all of `size` bytes. A peer that has gone ends the copy with an error rather than with
// SIGPIPE, which would take the whole test program with it.
bool sendAll(int socket, const char* data, std::size_t size) {
    while (size > 0) {
        const auto sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= std::size_t(sent);
    }
    return true;
}

} // namespace

X11TurnCounter::X11TurnCounter(const QString& serverDisplayName) {
    serverNumber_ = serverDisplayName.mid(1).section(QLatin1Char('.'), 0, 0).toInt();
    for (int display = 2000 + ::getpid() % 1000; display < 5000; display += 7) {
        if (QFile::exists(socketPathOf(display)) || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(display)))
            continue;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socketPathOf(display));
        std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && ::listen(fd, 16) == 0) {
            listener_ = fd;
            socketPath_ = socketPathOf(display);
            displayName_ = QStringLiteral(":%1").arg(display);
            break;
        }
        ::close(fd);
    }
    if (listener_ < 0 || ::pipe2(wake_, O_CLOEXEC) != 0)
        return;
    thread_ = std::thread([this] { run(); });
}

X11TurnCounter::~X11TurnCounter() {
    if (thread_.joinable()) {
        const char byte = 0;
        [[maybe_unused]] const auto written = ::write(wake_[1], &byte, 1);
        thread_.join();
    }
    for (int fd : {listener_, wake_[0], wake_[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
    if (!socketPath_.isEmpty())
        QFile::remove(socketPath_);
}

void X11TurnCounter::run() {
    // One thread per direction and connection: blocking copies can then never wait on each other.
    struct Link {
        int client;
        int server;
        std::atomic<bool> serverSpokeLast{true};
    };
    std::vector<std::unique_ptr<Link>> links;
    std::vector<std::thread> copiers;
    for (;;) {
        pollfd fds[] = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[0].revents)
            break;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        const int server = connectTo(socketPathOf(serverNumber_));
        if (client < 0 || server < 0) {
            ::close(client);
            ::close(server);
            continue;
        }
        auto link = std::make_unique<Link>();
        link->client = client;
        link->server = server;
        Link* raw = link.get();
        links.push_back(std::move(link));
        copiers.emplace_back([this, raw] {
            char buffer[65536];
            for (;;) {
                const auto got = ::read(raw->client, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                if (raw->serverSpokeLast.exchange(false))
                    ++turns_;
                if (!sendAll(raw->server, buffer, size_t(got)))
                    break;
            }
            ::shutdown(raw->server, SHUT_WR);
        });
        copiers.emplace_back([raw] {
            char buffer[65536];
            for (;;) {
                const auto got = ::read(raw->server, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                raw->serverSpokeLast = true;
                if (!sendAll(raw->client, buffer, size_t(got)))
                    break;
            }
            ::shutdown(raw->client, SHUT_WR);
        });
    }
    for (const auto& link : links) {
        ::shutdown(link->client, SHUT_RDWR);
        ::shutdown(link->server, SHUT_RDWR);
    }
    for (std::thread& copier : copiers)
        copier.join();
    for (const auto& link : links) {
        ::close(link->client);
        ::close(link->server);
    }
}

} // namespace vantorell::testing
