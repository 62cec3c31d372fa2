#include "ManualScheduler.h"

#include <algorithm>

namespace vantorell::testing {

ScheduledWork ManualScheduler::after(Millis delay, std::function<void()> work) {
    return add(delay, Millis(0), std::move(work));
}

ScheduledWork ManualScheduler::every(Millis interval, std::function<void()> work) {
    return add(interval, std::max(interval, Millis(1)), std::move(work));
}

ScheduledWork ManualScheduler::add(Millis delay, Millis interval, std::function<void()> work) {
    auto state = std::make_shared<ScheduledWork::State>();
    items_.push_back(
        Item{now_ + std::max(delay, Millis(0)), nextSequence_++, interval, std::move(work), state});
    return ScheduledWork(state);
}

void ManualScheduler::advance(Millis duration) {
    const SteadyTime target = now_ + std::max(duration, Millis(0));
    for (;;) {
        std::erase_if(items_, [](const Item& item) { return item.state->cancelled || item.state->finished; });
        auto next = std::min_element(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
            return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
        });
        if (next == items_.end() || next->due > target)
            break;
        now_ = std::max(now_, next->due);
        std::function<void()> work = next->work;
        auto state = next->state;
        if (next->interval.count() == 0) {
            state->finished = true;
        } else {
            next->due += next->interval;
            next->sequence = nextSequence_++;
        }
        work();
    }
    now_ = target;
}

std::size_t ManualScheduler::pendingCount() const {
    return static_cast<std::size_t>(std::count_if(items_.begin(), items_.end(), [](const Item& item) {
        return !item.state->cancelled && !item.state->finished;
    }));
}

} // namespace vantorell::testing
