// The toast on a real X display: it must leave keyboard focus where it was. Qt's platform is
// chosen at start-up, so the check runs in a child copy of the test program on a private server.
#include "Vantorell/UI/Common/FloatingPanel.h"
#include "Vantorell/UI/Toast/ToastController.h"

#include "ManualScheduler.h"
#include "UI/UiTestSupport.h"
#include "X11TestInput.h"

#include <QGuiApplication>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

TEST(ToastFocusX11Test, ShownToastLeavesFocusWithTheOtherApplication) {
    EXPECT_TRUE(testing::passesOnXvfb(QStringLiteral("ToastFocusX11Child.*")));
}

TEST(ToastFocusX11Child, PanelNeverTakesFocusAndShowsOnEveryDesktop) {
    if (!testing::isChildRun())
        GTEST_SKIP() << "runs inside ToastFocusX11Test";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    testing::X11TestInput otherApp(qEnvironmentVariable("DISPLAY"));
    ASSERT_TRUE(otherApp.isConnected());
    const std::uint32_t focused = otherApp.createFocusedWindow();

    testing::ManualScheduler scheduler;
    ToastController toasts(scheduler, {}, testing::loadedWindowSystem());
    toasts.show(QStringLiteral("Copied to Clipboard"), std::nullopt, QStringLiteral("checkmark.circle.fill"),
                false, 2.8, QStringLiteral("Reveal"));
    FloatingPanel* panel = toasts.panel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    otherApp.sync();

    EXPECT_EQ(otherApp.focusedWindow(), focused);
    EXPECT_EQ(QGuiApplication::focusWindow(), nullptr);
    const std::uint32_t window = std::uint32_t(panel->winId());
    const std::vector<std::uint32_t> hints = otherApp.windowProperty(window, "WM_HINTS");
    ASSERT_GE(hints.size(), 2u);
    EXPECT_TRUE(hints[0] & 1u); // the input field is set...
    EXPECT_EQ(hints[1], 0u);    // ...and says the window takes no keyboard input
    EXPECT_EQ(otherApp.windowProperty(window, "_NET_WM_DESKTOP"), std::vector<std::uint32_t>{0xFFFFFFFFu});
}

} // namespace
} // namespace vantorell
