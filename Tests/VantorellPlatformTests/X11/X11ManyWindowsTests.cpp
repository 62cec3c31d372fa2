#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11DisplayServer.h"
#include "X11TestClient.h"
#include "X11TurnCounter.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace vantorell::platform {
namespace {

// Another program that opens thousands of windows must not make the window list or a capture
// wait once per window: the requests go out in batches, so the number of round trips stays
// small however many windows there are. Counted through a proxy between us and the server,
// not timed. With and without a window manager's frames around the clients.
TEST(X11ManyWindowsTest, ListingAndCapturingTakeFewRoundTripsWhateverTheWindowCount) {
    constexpr int kWindows = 3000;
    testing::XvfbServer xvfb(QStringLiteral("1280x800x24"));
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
    testing::X11TurnCounter counter(xvfb.displayName());
    ASSERT_TRUE(counter.isRunning());
    testing::X11TestClient client(xvfb.displayName());
    ASSERT_TRUE(client.isConnected());
    for (int i = 0; i < kWindows; ++i) {
        const QRect frame((i * 7) % 1200, (i * 11) % 700, 60, 40);
        if (i % 2 == 0) {
            client.createWindow({frame, 0x336699, 4242u, QByteArray("editor\0Editor\0", 14), "Note"});
        } else {
            // A frame of a reparenting manager, holding the client that carries WM_STATE.
            const xcb_window_t frameWindow = client.createWindow({frame, 0x669933, std::nullopt, {}, std::nullopt});
            const xcb_window_t inner = client.createWindow(
                {QRect(0, 0, 60, 40), 0x669933, 4243u, QByteArray("term\0Term\0", 10), "Shell"}, frameWindow);
            client.setCardinals(inner, "WM_STATE", client.atom("WM_STATE"), {1, 0});
        }
    }
    client.sync();

    auto connection = X11Connection::open(counter.displayName());
    ASSERT_TRUE(connection);
    X11DisplayServer server(connection);

    counter.resetTurns();
    const DesktopContent content = server.desktopContent();
    const long listingTurns = counter.turns();
    EXPECT_GE(content.windows.size(), std::size_t(kWindows));
    // Waiting for every window's answer would take at least one turn per window.
    EXPECT_LT(listingTurns, kWindows / 10);

    counter.resetTurns();
    const QImage image = server.grabRegion(QRect(0, 0, 1280, 800), {});
    EXPECT_EQ(image.size(), QSize(1280, 800));
    EXPECT_LT(counter.turns(), 20);
}

} // namespace
} // namespace vantorell::platform
