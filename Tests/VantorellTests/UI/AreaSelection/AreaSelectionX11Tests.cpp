// The area selection on a real X server: the overlay covers the screen, takes the keyboard from
// whichever window had it, answers a real drag, and leaves nothing mapped behind. Qt's platform is
// chosen at start-up, so the checks run on in a child copy of the test program.
#include "Vantorell/UI/AreaSelection/AreaSelectionController.h"

#include "UI/UiTestSupport.h"
#include "Vantorell/UI/OverlaySession/KeyHandlingOverlayPanel.h"
#include "VantorellCore/Preferences/AppPreferences.h"
#include "VantorellCore/Preferences/InMemorySettingsStore.h"

#include "ChildTestRun.h"
#include "EventLoopWait.h"
#include "Keysyms.h"
#include "X11TestClient.h"
#include "X11TestInput.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace vantorell {
namespace {

using testing::keysyms::escapeKeysym;

bool isMapped(const testing::X11TestClient& client, std::uint32_t window) {
    xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
        client.get(), xcb_get_window_attributes(client.get(), window), nullptr);
    const bool mapped = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return mapped;
}

class AreaSelectionX11Test : public ::testing::Test {
protected:
    void begin() {
        controller->beginSelection(
            AreaSelectionMode::captureArea, std::nullopt,
            [this](const AreaSelectionOutcome& outcome) { outcomes.push_back(outcome); });
        ASSERT_EQ(controller->panels().size(), 1u);
        panel = controller->panels().front();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
        window = std::uint32_t(panel->winId());
    }

    AppPreferences preferences{std::make_shared<InMemorySettingsStore>()};
    std::unique_ptr<AreaSelectionController> controller =
        std::make_unique<AreaSelectionController>(preferences, testing::loadedWindowSystem());
    std::vector<AreaSelectionOutcome> outcomes;
    QPointer<KeyHandlingOverlayPanel> panel;
    std::uint32_t window = 0;
};

TEST_F(AreaSelectionX11Test, ARealDragSelectsAndTheOverlayGoes) {
    if (!testing::continuesOnXvfb())
        return;
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    testing::X11TestClient client(qEnvironmentVariable("DISPLAY"));
    ASSERT_TRUE(client.isConnected());
    begin();
    EXPECT_EQ(panel->geometry(), QGuiApplication::primaryScreen()->geometry());
    EXPECT_TRUE(isMapped(client, window));

    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {"mousemove", "200", "150", "mousedown", "1", "mousemove", "230",
                                              "170", "mousemove", "500", "400", "mouseup", "1"});
    ASSERT_TRUE(testing::waitUntil([&] { return !outcomes.empty(); }));
    xdotool.waitForFinished();

    ASSERT_EQ(outcomes.size(), 1u);
    const auto* area = std::get_if<AreaSelectionOutcome::Area>(&outcomes.front().kind);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->screen, QGuiApplication::primaryScreen());
    EXPECT_EQ(area->localRect, QRectF(200, 150, 300, 250));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    client.sync();
    EXPECT_FALSE(isMapped(client, window));
}

TEST_F(AreaSelectionX11Test, EscReachesTheOverlayEvenWhenAnotherWindowHasTheFocus) {
    if (!testing::continuesOnXvfb())
        return;
    testing::X11TestInput otherApp(qEnvironmentVariable("DISPLAY"));
    ASSERT_TRUE(otherApp.isConnected());
    begin();
    const std::uint32_t other = otherApp.createFocusedWindow();
    ASSERT_EQ(otherApp.focusedWindow(), other);

    otherApp.tapKey(escapeKeysym);
    ASSERT_TRUE(testing::waitUntil([&] { return !outcomes.empty(); }));
    EXPECT_TRUE(std::holds_alternative<AreaSelectionOutcome::Cancelled>(outcomes.front().kind));
    EXPECT_FALSE(controller->isSelecting());
}

} // namespace
} // namespace vantorell
