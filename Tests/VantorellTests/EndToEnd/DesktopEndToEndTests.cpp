// The desktops the end-to-end tests run the application on: a window manager, a compositing
// manager and two monitors, each taken up by the fixture before the application starts.
#include "EndToEndSupport.h"

namespace vantorell {
namespace {

using testing::end_to_end::Desktop;
using testing::end_to_end::EndToEndTest;
using testing::end_to_end::StartSettings;

class DesktopEndToEndTest : public EndToEndTest {
protected:
    DesktopEndToEndTest()
        : EndToEndTest(QSize(3840, 1080), StartSettings::forCaptures,
                       Desktop{.windowManager = true, .compositor = true, .monitors = 2}) {}
};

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
