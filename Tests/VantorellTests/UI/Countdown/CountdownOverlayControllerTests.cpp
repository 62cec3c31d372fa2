#include "Vantorell/UI/Countdown/CountdownOverlayController.h"

#include "Vantorell/UI/Common/DaylightButton.h"
#include "Vantorell/UI/Common/FloatingPanel.h"
#include "Vantorell/UI/Common/VantTheme.h"
#include "Vantorell/UI/Countdown/CountdownHUDView.h"

#include "Keysyms.h"
#include "ManualScheduler.h"
#include "TestInputMonitor.h"
#include "UI/UiTestSupport.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScreen>

#include <gtest/gtest.h>

#include <set>

namespace vantorell {
namespace {

using namespace std::chrono_literals;
using testing::pixelNear;

using testing::keysyms::escapeKeysym;

class CountdownTest : public ::testing::Test {
protected:
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void startCountdown(int seconds, const QString& label = QStringLiteral("Timed Capture")) {
        countdown.start(
            seconds, label, [this] { ++completions; }, [this] { ++cancels; });
    }

    testing::ManualScheduler scheduler;
    testing::TestInputMonitor keys;
    CountdownOverlayController countdown{&keys, scheduler};
    int completions = 0;
    int cancels = 0;
};

TEST_F(CountdownTest, ShowsWholeSecondsDownToOneAndCompletesOnce90msAfterTheEnd) {
    std::set<int> shown;
    QObject::connect(&countdown.state(), &CountdownState::remainingSecondsChanged,
                     [&] { shown.insert(countdown.state().remainingSeconds()); });
    startCountdown(3);
    EXPECT_EQ(countdown.state().totalSeconds(), 3);
    EXPECT_EQ(countdown.state().progress(), 1.0);

    const struct {
        std::chrono::milliseconds at;
        int seconds;
    } steps[] = {{950ms, 3}, {1000ms, 2}, {1950ms, 2}, {2000ms, 1}, {2950ms, 1}};
    std::chrono::milliseconds now{0};
    for (const auto& step : steps) {
        scheduler.advance(step.at - now);
        now = step.at;
        SCOPED_TRACE(step.at.count());
        EXPECT_EQ(countdown.state().remainingSeconds(), step.seconds);
        EXPECT_NEAR(countdown.state().progress(), (3000.0 - double(step.at.count())) / 3000.0, 1e-9);
        EXPECT_TRUE(countdown.isRunning());
    }

    scheduler.advance(50ms); // the tick that reaches the end
    EXPECT_FALSE(countdown.isRunning());
    EXPECT_EQ(countdown.panel(), nullptr);
    EXPECT_EQ(countdown.state().remainingSeconds(), 1);
    EXPECT_EQ(countdown.state().progress(), 0.0);
    EXPECT_FALSE(keys.hasKeyMonitors());
    scheduler.advance(89ms);
    EXPECT_EQ(completions, 0);
    scheduler.advance(1ms);
    EXPECT_EQ(completions, 1);
    scheduler.advance(5000ms);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(cancels, 0);
    EXPECT_EQ(shown, (std::set<int>{1, 2, 3}));
}

// A clock that can leap ahead of its timers, as when the main thread stalls between two ticks.
class LeapingClock final : public Scheduler {
public:
    explicit LeapingClock(testing::ManualScheduler& timers) : timers_(timers) {}
    SteadyTime now() const override { return timers_.now() + leap_; }
    ScheduledWork after(Millis delay, std::function<void()> work) override {
        return timers_.after(delay, std::move(work));
    }
    ScheduledWork every(Millis interval, std::function<void()> work) override {
        return timers_.every(interval, std::move(work));
    }
    void leap(Millis by) { leap_ += by; }

private:
    testing::ManualScheduler& timers_;
    Millis leap_{0};
};

TEST(CountdownClockTest, TimeLeftFollowsTheClockNotTheNumberOfTicks) {
    testing::ManualScheduler timers;
    LeapingClock clock(timers);
    CountdownOverlayController countdown(nullptr, clock);
    int completions = 0;
    countdown.start(10, QStringLiteral("Timed Capture"), [&] { ++completions; });

    timers.advance(1000ms);
    EXPECT_EQ(countdown.state().remainingSeconds(), 9);
    clock.leap(5000ms);
    timers.advance(50ms); // one tick, 6.05 s on the clock
    EXPECT_EQ(countdown.state().remainingSeconds(), 4);
    clock.leap(10000ms);
    timers.advance(50ms); // the next tick finds the time run out
    EXPECT_FALSE(countdown.isRunning());
    timers.advance(90ms);
    EXPECT_EQ(completions, 1);
}

TEST_F(CountdownTest, LengthsBelowOneSecondCountOneSecond) {
    for (const int seconds : {0, -2}) {
        SCOPED_TRACE(seconds);
        completions = 0;
        startCountdown(seconds);
        EXPECT_EQ(countdown.state().totalSeconds(), 1);
        EXPECT_EQ(countdown.state().remainingSeconds(), 1);
        EXPECT_EQ(countdown.hudView()->ring()->seconds(), 1);
        scheduler.advance(1000ms + 90ms);
        EXPECT_EQ(completions, 1);
    }
}

TEST_F(CountdownTest, CancelAndEscapeRunOnlyOnCancel) {
    for (const bool byEscape : {false, true}) {
        SCOPED_TRACE(byEscape ? "Esc" : "Cancel");
        cancels = 0;
        startCountdown(3);
        scheduler.advance(1200ms);
        QPointer<FloatingPanel> panel = countdown.panel();
        if (byEscape)
            keys.pressKey(escapeKeysym);
        else
            countdown.hudView()->cancelButton()->click();
        EXPECT_EQ(cancels, 1);
        EXPECT_FALSE(countdown.isRunning());
        EXPECT_FALSE(panel && panel->isVisible());
        EXPECT_FALSE(keys.hasKeyMonitors());
        scheduler.advance(5000ms);
        EXPECT_EQ(completions, 0);
        EXPECT_EQ(cancels, 1);
    }
}

TEST_F(CountdownTest, OtherKeysDoNotCancel) {
    startCountdown(3);
    keys.pressKey(0x61);
    keys.pressKey(escapeKeysym + 1);
    EXPECT_TRUE(countdown.isRunning());
    EXPECT_EQ(cancels, 0);
}

TEST_F(CountdownTest, StartingAgainReplacesTheCountdownWithoutItsCallbacks) {
    int oldCompletions = 0, oldCancels = 0;
    countdown.start(
        3, QStringLiteral("First"), [&] { ++oldCompletions; }, [&] { ++oldCancels; });
    scheduler.advance(2500ms);
    QPointer<FloatingPanel> oldPanel = countdown.panel();
    startCountdown(5, QStringLiteral("Second"));
    EXPECT_FALSE(oldPanel && oldPanel->isVisible());
    EXPECT_EQ(countdown.state().label(), QStringLiteral("Second"));
    EXPECT_EQ(countdown.state().totalSeconds(), 5);
    EXPECT_EQ(countdown.hudView()->labelView()->text(), QStringLiteral("Second"));

    scheduler.advance(4999ms);
    EXPECT_TRUE(countdown.isRunning());
    scheduler.advance(1ms + 90ms);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(oldCompletions, 0);
    EXPECT_EQ(oldCancels, 0);
}

// The completion waits 90 ms after the card goes; a countdown started or cancelled in that gap
// must not let the old completion through.
TEST_F(CountdownTest, NewStartOrSilentCancelDropsAWaitingCompletion) {
    for (const bool restart : {true, false}) {
        SCOPED_TRACE(restart ? "start" : "cancelSilently");
        int oldCompletions = 0;
        countdown.start(1, QStringLiteral("First"), [&] { ++oldCompletions; });
        scheduler.advance(1000ms + 40ms);
        ASSERT_FALSE(countdown.isRunning());
        if (restart)
            countdown.start(3, QStringLiteral("Second"), [] {});
        else
            countdown.cancelSilently();
        scheduler.advance(200ms);
        EXPECT_EQ(oldCompletions, 0);
        countdown.cancelSilently();
    }
}

TEST_F(CountdownTest, EscapeAfterTheLastTickDoesNotAlsoCancel) {
    startCountdown(1);
    scheduler.advance(1000ms);
    keys.pressKey(escapeKeysym);
    scheduler.advance(90ms);
    EXPECT_EQ(cancels, 0);
    EXPECT_EQ(completions, 1);
}

TEST_F(CountdownTest, CancelSilentlyRunsNothingAndIdleCancelIsHarmless) {
    countdown.cancelSilently();
    startCountdown(2);
    scheduler.advance(500ms);
    countdown.cancelSilently();
    EXPECT_EQ(countdown.panel(), nullptr);
    EXPECT_FALSE(keys.hasKeyMonitors());
    scheduler.advance(5000ms);
    EXPECT_EQ(completions + cancels, 0);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    EXPECT_EQ(countdown.state().label(), QStringLiteral("Timed Capture")); // keeps its last values
}

TEST_F(CountdownTest, ControllerGoneMidRunCallsNothing) {
    auto owned = std::make_unique<CountdownOverlayController>(&keys, scheduler);
    owned->start(
        1, QStringLiteral("Gone"), [&] { ++completions; }, [&] { ++cancels; });
    owned.reset();
    keys.pressKey(escapeKeysym);
    scheduler.advance(2000ms);
    EXPECT_EQ(completions + cancels, 0);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(CountdownTest, RunsWithoutEscWhenNoMonitorIsOffered) {
    platform::NullInputMonitor none;
    CountdownOverlayController plain(&none, scheduler);
    plain.start(
        1, QStringLiteral("Plain"), [&] { ++completions; }, [&] { ++cancels; });
    plain.hudView()->cancelButton()->click();
    EXPECT_EQ(cancels, 1);
}

TEST_F(CountdownTest, CardIsCentredOnTheScreenAndNeverTakesFocus) {
    startCountdown(3);
    testing::saveArtefact(countdown.panel()->grab().toImage(), QStringLiteral("countdown-card.png"));
    FloatingPanel* panel = countdown.panel();
    EXPECT_EQ(panel->geometry(),
              PanelPlacement::countdown(QGuiApplication::primaryScreen()->availableGeometry()));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_EQ(QGuiApplication::focusWindow(), nullptr);
    EXPECT_EQ(countdown.hudView()->cancelButton()->label(), QStringLiteral("Cancel"));
}

// The arc runs clockwise from twelve o'clock over the stone track: sampled on the ring's band at
// 45 degrees (inside the first quarter) and at 225 degrees.
TEST(CountdownRingTest, ArcCoversTheTimeLeftClockwiseFromTheTop) {
    const QPointF firstQuarter(64.5, 13.5), thirdQuarter(13.5, 64.5);
    const struct {
        double progress;
        QColor atFirstQuarter;
        QColor atThirdQuarter;
    } cases[] = {
        {1.0, VantTheme::warmGold(), VantTheme::warmGold()},
        {0.25, VantTheme::warmGold(), VantTheme::warmStoneCanvas()},
        {0.0, VantTheme::warmStoneCanvas(), VantTheme::warmStoneCanvas()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        CountdownRingView ring;
        ring.setProgress(c.progress, false);
        const QImage image = ring.grab().toImage();
        testing::saveArtefact(image, QStringLiteral("countdown-ring-%1.png").arg(c.progress));
        EXPECT_TRUE(pixelNear(image, firstQuarter, c.atFirstQuarter));
        EXPECT_TRUE(pixelNear(image, thirdQuarter, c.atThirdQuarter));
    }
    // With no time left no round cap shows at twelve o'clock.
    CountdownRingView empty;
    empty.setProgress(0.0, false);
    EXPECT_TRUE(pixelNear(empty.grab().toImage(), {39, 3.5}, VantTheme::warmStoneCanvas()));
}

} // namespace
} // namespace vantorell
