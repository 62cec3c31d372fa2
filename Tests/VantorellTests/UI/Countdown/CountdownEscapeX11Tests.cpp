// Esc reaches the countdown from other applications through the X11 input monitor, watched on a
// private X server while the widgets themselves run offscreen.
#include "Vantorell/UI/Countdown/CountdownOverlayController.h"

#include "Platform/X11/X11InputMonitor.h"

#include "Keysyms.h"
#include "ManualScheduler.h"
#include "UI/UiTestSupport.h"
#include "X11TestInput.h"
#include "XvfbServer.h"

#include <QCursor>
#include <QGuiApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

using testing::keysyms::escapeKeysym;

class CountdownEscapeX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
        monitor = platform::X11InputMonitor::connect(server.displayName());
        ASSERT_NE(monitor, nullptr);
        ASSERT_TRUE(otherApp.isConnected());
        QCursor::setPos(5, 5);
    }
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    testing::XvfbServer server;
    std::unique_ptr<platform::X11InputMonitor> monitor;
    testing::X11TestInput otherApp{server.displayName()};
    testing::ManualScheduler scheduler;
    int completions = 0;
    int cancels = 0;
};

TEST_F(CountdownEscapeX11Test, EscInAnotherApplicationCancels) {
    const std::uint32_t window = otherApp.createFocusedWindow();
    ASSERT_EQ(otherApp.focusedWindow(), window);
    CountdownOverlayController countdown(monitor.get(), scheduler, {}, testing::loadedWindowSystem());
    countdown.start(
        3, QStringLiteral("Timed Capture"), [&] { ++completions; }, [&] { ++cancels; });

    otherApp.tapKey(escapeKeysym);
    ASSERT_TRUE(testing::processEventsUntil([&] { return cancels > 0; }));
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(countdown.isRunning());
    EXPECT_EQ(completions, 0);
}

TEST_F(CountdownEscapeX11Test, EscWhileOurWindowHasFocusIsNotWatched) {
    QWidget ours;
    ours.setGeometry(900, 600, 120, 80);
    ours.show();
    ours.activateWindow();
    ASSERT_TRUE(testing::processEventsUntil([] { return QGuiApplication::focusWindow() != nullptr; }));
    CountdownOverlayController countdown(monitor.get(), scheduler, {}, testing::loadedWindowSystem());
    countdown.start(
        3, QStringLiteral("Timed Capture"), [&] { ++completions; }, [&] { ++cancels; });
    int clicks = 0;
    auto clickWatch = monitor->monitorButtonPresses([&](const platform::GlobalButtonPress&) { ++clicks; });

    otherApp.tapKey(escapeKeysym);
    // Events arrive in order: once the click is in, the key before it has been handled.
    otherApp.click(1, QPoint(20, 20));
    ASSERT_TRUE(testing::processEventsUntil([&] { return clicks > 0; }));
    EXPECT_TRUE(countdown.isRunning());
    EXPECT_EQ(cancels, 0);
}

} // namespace
} // namespace vantorell
