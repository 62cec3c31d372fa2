// The desktops the end-to-end tests run the application on: a window manager, a compositing
// manager and two monitors, each taken up by the fixture before the application starts.
#include "EndToEndSupport.h"

namespace vantorell {
namespace {

class DesktopEndToEndTest : public testing::end_to_end::TwoMonitorsEndToEndTest<true> {};

TEST_F(DesktopEndToEndTest, WindowManagerCompositorAndTwoMonitorsAreUpBeforeTheProgramsStart) {
    EXPECT_TRUE(compositorRunning());
    const QByteArray monitors = run(QStringLiteral("xrandr"), {QStringLiteral("--listmonitors")});
    EXPECT_TRUE(monitors.startsWith("Monitors: 2")) << monitors.toStdString();
    EXPECT_TRUE(monitors.contains("1920/")) << monitors.toStdString();

    startProgram(QStringLiteral("xmessage"), {QStringLiteral("-name"), QStringLiteral("desktop-check"),
                                              QStringLiteral("Hello from the desktop")});
    const auto window = waitForWindow(QStringLiteral("desktop-check"));
    ASSERT_TRUE(window.has_value());
    EXPECT_FALSE(window->frame.isEmpty());
}

} // namespace
} // namespace vantorell
