#pragma once

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

namespace vantorell {

using SteadyTime = std::chrono::steady_clock::time_point;
using Millis = std::chrono::milliseconds;

// Handle of work given to a Scheduler. Copies share the work; cancel() stops it for good, also
// from inside the work itself. A default-made handle refers to nothing.
class ScheduledWork {
public:
    ScheduledWork() = default;

    void cancel();
    bool isActive() const;

    struct State {
        bool cancelled = false;
        bool finished = false;
        std::function<void()> onCancel;
    };
    explicit ScheduledWork(std::shared_ptr<State> state) : state_(std::move(state)) {}
    const std::shared_ptr<State>& state() const { return state_; }

private:
    std::shared_ptr<State> state_;
};

class Scheduler;

// `co_await scheduler.sleepFor(45ms)` inside a QCoro task: resumes on the scheduler's thread.
struct SleepAwaiter {
    Scheduler& scheduler;
    Millis delay;

    bool await_ready() const noexcept { return delay.count() <= 0; }
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume() const noexcept {}
};

// Time and timers, on a monotonic clock. Everything time-dependent takes one so that tests can
// drive time by hand instead of sleeping. Work runs on the thread that owns the scheduler (the
// GUI thread in the application).
class Scheduler {
public:
    virtual ~Scheduler() = default;

    virtual SteadyTime now() const = 0;
    // Runs `work` once after `delay`.
    virtual ScheduledWork after(Millis delay, std::function<void()> work) = 0;
    // Runs `work` every `interval` until the handle is cancelled.
    virtual ScheduledWork every(Millis interval, std::function<void()> work) = 0;

    SleepAwaiter sleepFor(Millis delay) { return SleepAwaiter{*this, delay}; }

    // The process's scheduler: the Qt one unless a test installed another.
    static Scheduler& shared();
    // Installs `scheduler` as the shared one (not owned); nullptr restores the Qt scheduler.
    static void setShared(Scheduler* scheduler);
};

// The real scheduler on Qt's precise timers.
class QtScheduler final : public Scheduler {
public:
    SteadyTime now() const override;
    ScheduledWork after(Millis delay, std::function<void()> work) override;
    ScheduledWork every(Millis interval, std::function<void()> work) override;
};

} // namespace vantorell
