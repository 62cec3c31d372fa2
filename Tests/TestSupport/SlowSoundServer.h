#pragma once

#include "UnixSocketListener.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

namespace vantorell::testing {

// A sound server that answers, but slowly: a Unix socket in front of a real one (such as a
// PulseAudioServer) that hands every client's words on at once and holds back each of the
// server's for `delay`, as a server starved on a busy machine does. Each step of a connection
// comes a delay apart, so a client that gives up on the whole of it early gives up on a server
// that is working. Closes its clients when destroyed.
class SlowSoundServer {
public:
    // `serverAddress` as PULSE_SERVER takes it ("unix:/.../native").
    SlowSoundServer(const QString& serverAddress, std::chrono::milliseconds delay);
    ~SlowSoundServer();
    SlowSoundServer(const SlowSoundServer&) = delete;
    SlowSoundServer& operator=(const SlowSoundServer&) = delete;

    bool isListening() const { return listener_.isListening(); }
    // The form PULSE_SERVER takes.
    QString address() const { return listener_.address(); }
    // How many clients it has taken so far.
    int accepted() const { return accepted_.load(); }

private:
    void relay();

    UnixSocketListener listener_;
    QString serverPath_;
    std::chrono::milliseconds delay_;
    std::atomic<bool> stopping_ = false;
    std::atomic<int> accepted_ = 0;
    std::thread relay_;
};

} // namespace vantorell::testing
