#pragma once

#include "UnixSocketListener.h"

#include <QString>

#include <atomic>
#include <thread>
#include <vector>

namespace vantorell::testing {

// A sound server that takes every connection and never says a word: a Unix socket that accepts
// and keeps each client waiting, as a hung or hostile server does. Closes its clients when
// destroyed.
class SilentSoundServer {
public:
    SilentSoundServer();
    ~SilentSoundServer();
    SilentSoundServer(const SilentSoundServer&) = delete;
    SilentSoundServer& operator=(const SilentSoundServer&) = delete;

    bool isListening() const { return listener_.isListening(); }
    // Such as "unix:/tmp/.../native", the form PULSE_SERVER takes.
    QString address() const { return listener_.address(); }
    // How many clients it has taken so far.
    int accepted() const { return accepted_.load(); }

private:
    void acceptClients();

    UnixSocketListener listener_;
    std::atomic<bool> stopping_ = false;
    std::atomic<int> accepted_ = 0;
    std::vector<int> clients_;
    std::thread acceptor_;
};

} // namespace vantorell::testing
