#include "Platform/X11/X11WindowHints.h"

#include "X11TestClient.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <xcb/xcb_icccm.h>

namespace vantorell::platform {
namespace {

TEST(X11WindowHintsTest, TheRatioJoinsTheHintsTheWindowAlreadyHas) {
    testing::XvfbServer server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    testing::X11TestClient client(server.displayName());
    ASSERT_TRUE(client.isConnected());
    testing::X11TestClient::NewWindow wanted;
    wanted.frame = QRect(10, 10, 300, 200);
    const xcb_window_t window = client.createWindow(wanted);
    xcb_size_hints_t before{};
    xcb_icccm_size_hints_set_min_size(&before, 140, 90);
    xcb_icccm_size_hints_set_win_gravity(&before, XCB_GRAVITY_STATIC);
    xcb_icccm_set_wm_normal_hints(client.get(), window, &before);

    wanted.frame = QRect(400, 10, 200, 100);
    const xcb_window_t bare = client.createWindow(wanted);
    for (const auto& [target, ratio] :
         {std::pair{window, QSize(300, 200)}, std::pair{bare, QSize(181, 77)}}) {
        X11WindowHints::setAspectRatioHints(client.get(), target, ratio);
        client.sync();
        xcb_size_hints_t hints{};
        ASSERT_TRUE(xcb_icccm_get_wm_normal_hints_reply(
            client.get(), xcb_icccm_get_wm_normal_hints(client.get(), target), &hints, nullptr));
        EXPECT_TRUE(hints.flags & XCB_ICCCM_SIZE_HINT_P_ASPECT);
        EXPECT_EQ(hints.min_aspect_num, ratio.width());
        EXPECT_EQ(hints.min_aspect_den, ratio.height());
        EXPECT_EQ(hints.max_aspect_num, ratio.width());
        EXPECT_EQ(hints.max_aspect_den, ratio.height());
        if (target == window) {
            EXPECT_TRUE(hints.flags & XCB_ICCCM_SIZE_HINT_P_MIN_SIZE);
            EXPECT_EQ(hints.min_width, 140);
            EXPECT_EQ(hints.min_height, 90);
            EXPECT_EQ(hints.win_gravity, XCB_GRAVITY_STATIC);
        }
    }
}

} // namespace
} // namespace vantorell::platform
