#pragma once

namespace vantorell {

// Carries "a signal came" from a signal handler to the event loop. Both ends are non-blocking, so
// a flood of signals while the GUI thread is busy can never stall the handler: once the pipe is
// full, more signals add nothing, and one read of the loop takes them all.
class SignalPipe {
public:
    SignalPipe() = default;
    ~SignalPipe();
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;

    bool open();
    // Async-signal-safe: one write that never waits.
    void notify() const;
    // The end the event loop watches for reading.
    int readEnd() const { return ends_[0]; }
    // Takes everything waiting; true when at least one signal had come.
    bool drain() const;

private:
    int ends_[2] = {-1, -1};
};

} // namespace vantorell
