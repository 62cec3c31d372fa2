// A pin on a real X server: it appears above the other windows without taking the keyboard from
// the window that has it, on every desktop, and tells the window manager the ratio it keeps. Qt's
// platform is chosen at start-up, so the checks run on in a child copy of the test program.
#include "UI/UiTestSupport.h"
#include "Vantorell/Services/Output/PresentedCapture.h"
#include "Vantorell/UI/Pinned/PinnedScreenshotManager.h"

#include "ChildTestRun.h"
#include "EventLoopWait.h"
#include "Vantorell/UI/Pinned/PinnedScreenshotPanel.h"
#include "X11TestInput.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <xcb/xcb_icccm.h>

namespace vantorell {
namespace {

TEST(PinnedScreenshotX11Test, APinAppearsWithoutTakingTheFocusAndKeepsItsRatio) {
    if (!testing::continuesOnXvfb())
        return;
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    testing::X11TestInput otherApp(qEnvironmentVariable("DISPLAY"));
    ASSERT_TRUE(otherApp.isConnected());
    const std::uint32_t other = otherApp.createFocusedWindow();
    ASSERT_EQ(otherApp.focusedWindow(), other);

    PinnedScreenshotManager manager{[] { return QGuiApplication::primaryScreen(); },
                                    testing::loadedWindowSystem()};
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::darkMagenta);
    manager.pin(std::make_shared<const PresentedCapture>(image), {});
    ASSERT_EQ(manager.panels().size(), 1u);
    PinnedScreenshotPanel* panel = manager.panels().front();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    const std::uint32_t window = std::uint32_t(panel->winId());
    otherApp.sync();

    EXPECT_EQ(otherApp.focusedWindow(), other) << "the pin took the keyboard";
    EXPECT_EQ(panel->size(), QSize(300, 200));
    EXPECT_EQ(otherApp.windowProperty(window, "_NET_WM_DESKTOP"), std::vector<std::uint32_t>{0xFFFFFFFF});

    // WM_NORMAL_HINTS: the ratio, beside the minimum size Qt wrote; also after Qt rewrote the
    // property for a move.
    const auto hintsKeepTheRatio = [&] {
        xcb_connection_t* connection =
            xcb_connect(qEnvironmentVariable("DISPLAY").toLocal8Bit().constData(), nullptr);
        xcb_size_hints_t hints{};
        const bool read = xcb_icccm_get_wm_normal_hints_reply(
            connection, xcb_icccm_get_wm_normal_hints(connection, window), &hints, nullptr);
        xcb_disconnect(connection);
        return read && (hints.flags & XCB_ICCCM_SIZE_HINT_P_ASPECT) && hints.min_aspect_num == 300 &&
               hints.min_aspect_den == 200 && hints.max_aspect_num == 300 && hints.max_aspect_den == 200 &&
               (hints.flags & XCB_ICCCM_SIZE_HINT_P_MIN_SIZE) && hints.min_width == 140 &&
               hints.min_height == 90;
    };
    EXPECT_TRUE(hintsKeepTheRatio());
    panel->move(panel->pos() + QPoint(30, 20));
    EXPECT_TRUE(testing::waitUntil([&] { return panel->pos() != QPoint() && hintsKeepTheRatio(); }));
    EXPECT_EQ(otherApp.focusedWindow(), other);
}

} // namespace
} // namespace vantorell
