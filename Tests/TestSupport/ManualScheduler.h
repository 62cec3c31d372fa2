#pragma once

#include "VantorellCore/Support/Scheduler.h"

#include <cstdint>
#include <vector>

namespace vantorell::testing {

// A scheduler whose clock moves only when the test says so. Due work runs in time order (ties in
// the order it was scheduled), each item seeing now() at its own due time.
class ManualScheduler final : public Scheduler {
public:
    SteadyTime now() const override { return now_; }
    ScheduledWork after(Millis delay, std::function<void()> work) override;
    ScheduledWork every(Millis interval, std::function<void()> work) override;

    // Moves the clock forward by `duration`, running everything that falls due on the way.
    void advance(Millis duration);
    // Runs work that is due now without moving the clock.
    void runDue() { advance(Millis(0)); }
    // Number of scheduled items not yet finished or cancelled.
    std::size_t pendingCount() const;

private:
    struct Item {
        SteadyTime due;
        std::uint64_t sequence;
        Millis interval; // zero for one-shot work
        std::function<void()> work;
        std::shared_ptr<ScheduledWork::State> state;
    };

    ScheduledWork add(Millis delay, Millis interval, std::function<void()> work);

    SteadyTime now_{};
    std::uint64_t nextSequence_ = 0;
    std::vector<Item> items_;
};

// Installs a scheduler as the shared one for the life of this object.
class ScopedSharedScheduler {
public:
    explicit ScopedSharedScheduler(Scheduler& scheduler) { Scheduler::setShared(&scheduler); }
    ~ScopedSharedScheduler() { Scheduler::setShared(nullptr); }
    ScopedSharedScheduler(const ScopedSharedScheduler&) = delete;
    ScopedSharedScheduler& operator=(const ScopedSharedScheduler&) = delete;
};

} // namespace vantorell::testing
