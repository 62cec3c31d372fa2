#include "Vantorell/UI/QuickOverlay/QuickOverlayTimerModel.h"

#include "ManualScheduler.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantorell {
namespace {

class QuickOverlayTimerModelTest : public ::testing::Test {
protected:
    // Advances the fake clock tick by tick until the model expires; returns the tick it expired
    // on, or 0 when it did not within `limit` ticks.
    int ticksUntilExpiry(int limit) {
        for (int tick = 1; tick <= limit; ++tick) {
            scheduler.advance(QuickOverlayTimerModel::tickInterval);
            if (expiries > 0)
                return tick;
        }
        return 0;
    }

    std::function<void()> countExpiry() {
        return [this] { ++expiries; };
    }

    testing::ManualScheduler scheduler;
    QuickOverlayTimerModel model{scheduler};
    int expiries = 0;
};

TEST_F(QuickOverlayTimerModelTest, ExpiresOnTheTickTheRepeatedSubtractionReachesZero) {
    const struct {
        double seconds;
        int expectedTick;
    } cases[] = {{3.0, 61}, {10.0, 200}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.seconds);
        expiries = 0;
        model.configure(true, testCase.seconds, countExpiry());
        EXPECT_EQ(ticksUntilExpiry(400), testCase.expectedTick);
        EXPECT_EQ(model.progress(), 0.0);
        EXPECT_FALSE(model.isCounting());
        scheduler.advance(Millis(5000));
        EXPECT_EQ(expiries, 1) << "expires once";
    }
}

TEST_F(QuickOverlayTimerModelTest, HoverAndDragHoldTheCountdownWhereItStands) {
    model.configure(true, 3.0, countExpiry());
    scheduler.advance(QuickOverlayTimerModel::tickInterval * 10);
    const double remaining = model.remaining();
    const double progress = model.progress();
    EXPECT_NEAR(progress, 2.5 / 3.0, 1e-9);

    for (auto hold : {&QuickOverlayTimerModel::setHovered, &QuickOverlayTimerModel::setDragging}) {
        (model.*hold)(true);
        scheduler.advance(QuickOverlayTimerModel::tickInterval * 100);
        EXPECT_EQ(model.remaining(), remaining);
        EXPECT_EQ(model.progress(), progress);
        EXPECT_EQ(expiries, 0);
        (model.*hold)(false);
    }

    // Going on from the same place: the 51 counted ticks still due.
    EXPECT_EQ(ticksUntilExpiry(400), 51);
}

TEST_F(QuickOverlayTimerModelTest, WithoutAutoDismissNothingCounts) {
    QSignalSpy enabledChanges(&model, &QuickOverlayTimerModel::isAutoDismissEnabledChanged);
    model.configure(false, 3.0, countExpiry());
    EXPECT_FALSE(model.isAutoDismissEnabled());
    EXPECT_EQ(enabledChanges.count(), 1);
    EXPECT_FALSE(model.isCounting());
    scheduler.advance(Millis(60000));
    EXPECT_EQ(model.progress(), 1.0);
    EXPECT_EQ(expiries, 0);
}

TEST_F(QuickOverlayTimerModelTest, AnEndlessDelayNeverExpiresAndShowsFullProgress) {
    model.configure(true, std::numeric_limits<double>::infinity(), countExpiry());
    scheduler.advance(Millis(10000));
    EXPECT_EQ(model.progress(), 1.0);
    EXPECT_EQ(expiries, 0);
}

TEST_F(QuickOverlayTimerModelTest, ConfiguringAgainStartsAfreshAndDropsTheOldExpiry) {
    int oldExpiries = 0;
    model.configure(true, 3.0, [&] { ++oldExpiries; });
    scheduler.advance(QuickOverlayTimerModel::tickInterval * 30);
    model.setHovered(true);
    model.setDragging(true);

    QSignalSpy progressChanges(&model, &QuickOverlayTimerModel::progressChanged);
    model.configure(true, 10.0, countExpiry());
    EXPECT_EQ(model.progress(), 1.0);
    EXPECT_EQ(progressChanges.count(), 1);
    EXPECT_EQ(model.remaining(), 10.0);
    EXPECT_EQ(model.totalDuration(), 10.0);
    EXPECT_FALSE(model.isHovered());
    EXPECT_FALSE(model.isDragging());
    EXPECT_EQ(scheduler.pendingCount(), 1u) << "one timer, not two";

    EXPECT_EQ(ticksUntilExpiry(400), 200);
    EXPECT_EQ(oldExpiries, 0);
}

TEST_F(QuickOverlayTimerModelTest, StopKeepsTheStateAndForgetsTheExpiry) {
    model.configure(true, 3.0, countExpiry());
    scheduler.advance(QuickOverlayTimerModel::tickInterval * 12);
    const double progress = model.progress();
    model.setHovered(true);
    model.stop();
    EXPECT_FALSE(model.isCounting());
    EXPECT_EQ(model.progress(), progress);
    EXPECT_TRUE(model.isHovered());

    // A stray tick after the stop (say, one already queued) runs no old callback.
    model.setHovered(false);
    for (int i = 0; i < 100; ++i)
        model.tick();
    EXPECT_EQ(expiries, 0);
}

TEST_F(QuickOverlayTimerModelTest, ExpiryMayConfigureTheModelAgain) {
    // The controller's expiry hides the card; a flow may show the next card from inside it.
    int second = 0;
    model.configure(true, 3.0, [&] { model.configure(true, 3.0, [&] { ++second; }); });
    EXPECT_EQ(ticksUntilExpiry(61), 0);
    scheduler.advance(QuickOverlayTimerModel::tickInterval * 61);
    EXPECT_EQ(second, 1);
}

} // namespace
} // namespace vantorell
