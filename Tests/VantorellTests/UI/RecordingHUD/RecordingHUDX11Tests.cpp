// The recording aids fed by real input on a private X server: presses and keys injected with XTest
// as another application would receive them, watched through the X11 input monitor. Qt's platform
// is fixed at start-up, so each test runs on in a child copy of the test program with Qt on the
// same server, where the panels are real windows.
#include "Vantorell/UI/RecordingHUD/RecordingHUDCoordinator.h"

#include "Platform/X11/X11InputMonitor.h"
#include "UI/UiTestSupport.h"
#include "Vantorell/UI/Common/FloatingPanel.h"
#include "Vantorell/UI/RecordingHUD/ClickRippleRingView.h"

#include "ChildTestRun.h"
#include "EventLoopWait.h"
#include "Keysyms.h"
#include "ManualScheduler.h"
#include "X11TestInput.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vantorell {
namespace {

using testing::keysyms::controlL;
using testing::keysyms::letterC;

class RecordingHUDX11Test : public ::testing::Test {
protected:
    // True in the child, on the private server with Qt's X11 platform and the monitor connected.
    bool continuesOnXvfb() {
        if (!testing::continuesOnXvfb())
            return false;
        const QString display = qEnvironmentVariable("DISPLAY");
        monitor = platform::X11InputMonitor::connect(display);
        otherApp = std::make_unique<testing::X11TestInput>(display);
        hud = std::make_unique<RecordingHUDCoordinator>(monitor.get(), scheduler,
                                                        testing::loadedWindowSystem());
        return monitor && otherApp->isConnected();
    }

    void TearDown() override {
        if (hud)
            hud->stop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::unique_ptr<platform::X11InputMonitor> monitor;
    std::unique_ptr<testing::X11TestInput> otherApp;
    testing::ManualScheduler scheduler;
    std::unique_ptr<RecordingHUDCoordinator> hud;
};

TEST_F(RecordingHUDX11Test, ALeftClickLeavesARippleThereButMiddleClicksWheelStepsAndOurWindowsDoNot) {
    if (!continuesOnXvfb())
        return;
    ASSERT_NE(monitor, nullptr);
    hud->start(true, false, QGuiApplication::primaryScreen());

    // One of our own windows that takes clicks, such as the recording pill.
    FloatingPanel ours(QRect(900, 100, 120, 60), testing::loadedWindowSystem());
    // Painted all over: a panel takes clicks where it paints.
    auto* content = new QWidget;
    content->setAutoFillBackground(true);
    ours.setContent(content);
    ours.present();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ours));

    // The monitor reads the pointer when it handles a press, so each press is let through before
    // the pointer moves on; a key after it shows when it has been, as events arrive in order.
    int keys = 0;
    auto keyWatch = monitor->monitorKeyPresses([&](const platform::GlobalKeyPress&) { ++keys; });
    const auto handled = [&] {
        const int before = keys;
        otherApp->tapKey(letterC);
        return testing::waitUntil([&] { return keys > before; });
    };
    otherApp->click(2, QPoint(100, 100));
    otherApp->click(4, QPoint(110, 110));
    otherApp->click(5, QPoint(120, 120));
    ASSERT_TRUE(handled());
    EXPECT_TRUE(hud->ripplePanels().isEmpty()) << "a middle click or a wheel step left a ripple";
    otherApp->click(1, QPoint(950, 130));
    ASSERT_TRUE(handled());
    EXPECT_TRUE(hud->ripplePanels().isEmpty()) << "a click on our own window left a ripple";

    otherApp->click(1, QPoint(300, 240));
    ASSERT_TRUE(testing::waitUntil([&] { return !hud->ripplePanels().isEmpty(); }));
    const QList<FloatingPanel*> ripples = hud->ripplePanels();
    ASSERT_EQ(ripples.size(), 1);
    EXPECT_EQ(ripples.front()->geometry(), QRect(266, 206, 68, 68));
    EXPECT_FALSE(ripples.front()->findChild<ClickRippleRingView*>()->isRightClick());
    EXPECT_TRUE(ripples.front()->isVisible());
    // Xvfb runs no compositing manager: the ripple's window is cut to the ring it paints, so no
    // black square shows around it, on screen or in the recording.
    EXPECT_TRUE(testing::waitUntil([&] {
        const QRegion shape = ripples.front()->mask();
        return !shape.isEmpty() && shape != QRegion(ripples.front()->rect());
    })) << "the ripple's window has no shape";

    otherApp->click(3, QPoint(20, 30));
    ASSERT_TRUE(testing::waitUntil([&] { return hud->ripplePanels().size() == 2; }));
}

TEST_F(RecordingHUDX11Test, CtrlCInAnotherApplicationShowsCtrlPlusC) {
    if (!continuesOnXvfb())
        return;
    ASSERT_NE(monitor, nullptr);
    otherApp->createFocusedWindow();
    hud->start(false, true, QGuiApplication::primaryScreen());
    ASSERT_NE(hud->keystrokePanel(), nullptr);

    otherApp->tapKey(letterC, {controlL});
    ASSERT_TRUE(testing::waitUntil([&] { return hud->keystrokeState().isVisible(); }));
    EXPECT_EQ(hud->keystrokeState().displayText(), QStringLiteral("Ctrl+C"));
    EXPECT_EQ(QGuiApplication::focusWindow(), nullptr) << "the capsule took the keyboard";
}

} // namespace
} // namespace vantorell
