#include "Vantorell/App/SignalPipe.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace vantorell {

SignalPipe::~SignalPipe() {
    for (int& end : ends_) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

bool SignalPipe::open() {
    return ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends_) == 0;
}

void SignalPipe::notify() const {
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(ends_[1], &byte, 1);
    errno = savedErrno;
}

bool SignalPipe::drain() const {
    bool any = false;
    char bytes[256];
    for (;;) {
        const auto got = ::read(ends_[0], bytes, sizeof bytes);
        if (got > 0) {
            any = true;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        return any;
    }
}

} // namespace vantorell
