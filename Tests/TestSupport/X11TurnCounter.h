#pragma once

#include <QString>

#include <atomic>
#include <thread>

namespace vantorell::testing {

// Sits between X11 clients and a private X server and counts turns: each time a client sends
// again after the server has answered. A client that waits for every answer before its next
// request takes a turn per request; one that sends its requests in batches takes a few turns per
// batch, however many requests it holds. Listens on a display number of its own.
class X11TurnCounter {
public:
    explicit X11TurnCounter(const QString& serverDisplayName);
    ~X11TurnCounter();
    X11TurnCounter(const X11TurnCounter&) = delete;
    X11TurnCounter& operator=(const X11TurnCounter&) = delete;

    bool isRunning() const { return listener_ >= 0; }
    // Such as ":2345"; connect to it instead of the server.
    const QString& displayName() const { return displayName_; }

    long turns() const { return turns_.load(); }
    void resetTurns() { turns_ = 0; }

private:
    void run();

    int serverNumber_ = -1;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    QString displayName_;
    QString socketPath_;
    std::atomic<long> turns_{0};
    std::thread thread_;
};

} // namespace vantorell::testing
