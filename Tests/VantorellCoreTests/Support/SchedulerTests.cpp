#include "ManualScheduler.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace vantorell {
namespace {

using namespace std::chrono_literals;
using testing::ManualScheduler;

TEST(ManualSchedulerTest, RunsDueWorkInTimeOrderAndSeesItsOwnDueTime) {
    ManualScheduler scheduler;
    const SteadyTime start = scheduler.now();
    std::vector<std::pair<int, Millis>> ran;
    auto record = [&](int id) {
        return [&, id] { ran.emplace_back(id, std::chrono::duration_cast<Millis>(scheduler.now() - start)); };
    };
    scheduler.after(30ms, record(3));
    scheduler.after(10ms, record(1));
    scheduler.after(10ms, record(2));
    ScheduledWork cancelled = scheduler.after(20ms, record(99));
    cancelled.cancel();

    scheduler.advance(25ms);
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[0], std::make_pair(1, Millis(10)));
    EXPECT_EQ(ran[1], std::make_pair(2, Millis(10)));
    scheduler.advance(5ms);
    ASSERT_EQ(ran.size(), 3u);
    EXPECT_EQ(ran[2], std::make_pair(3, Millis(30)));
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    EXPECT_FALSE(cancelled.isActive());
}

TEST(ManualSchedulerTest, RepeatingWorkTicksUntilCancelledFromInside) {
    ManualScheduler scheduler;
    int ticks = 0;
    ScheduledWork timer;
    timer = scheduler.every(50ms, [&] {
        if (++ticks == 3)
            timer.cancel();
    });
    scheduler.advance(1000ms);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(timer.isActive());
}

QCoro::Task<int> sleepTwice(Scheduler& scheduler, std::vector<int>& steps) {
    steps.push_back(1);
    co_await scheduler.sleepFor(45ms);
    steps.push_back(2);
    co_await scheduler.sleepFor(60ms);
    steps.push_back(3);
    co_return 7;
}

TEST(ManualSchedulerTest, SleepForResumesOnlyWhenTimeIsAdvanced) {
    ManualScheduler scheduler;
    std::vector<int> steps;
    int result = 0;
    auto task = sleepTwice(scheduler, steps).then([&](int value) { result = value; });
    EXPECT_EQ(steps, std::vector<int>{1});
    scheduler.advance(44ms);
    EXPECT_EQ(steps, std::vector<int>{1});
    scheduler.advance(1ms);
    EXPECT_EQ(steps, (std::vector<int>{1, 2}));
    scheduler.advance(60ms);
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(result, 7);
}

TEST(QtSchedulerTest, TimersFireOnTheEventLoopAndCancelStopsThem) {
    QtScheduler scheduler;
    bool fired = false;
    bool cancelledFired = false;
    ScheduledWork cancelled = scheduler.after(1ms, [&] { cancelledFired = true; });
    cancelled.cancel();
    QEventLoop loop;
    scheduler.after(5ms, [&] {
        fired = true;
        loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(fired);
    EXPECT_FALSE(cancelledFired);
}

} // namespace
} // namespace vantorell
