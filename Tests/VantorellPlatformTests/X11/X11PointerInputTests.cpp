#include "Platform/X11/X11PointerInput.h"

#include "X11TestClient.h"
#include "XvfbServer.h"

#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace vantorell::platform {
namespace {

// A wheel notch as another application's window receives it.
struct SeenPress {
    int button = 0;
    QPoint position; // in the window
    bool operator==(const SeenPress&) const = default;
};

class X11PointerInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
        ASSERT_TRUE(client.isConnected());
        testing::X11TestClient::NewWindow wanted;
        wanted.frame = QRect(100, 100, 300, 200);
        window = client.createWindow(wanted);
        const std::uint32_t mask = XCB_EVENT_MASK_BUTTON_PRESS;
        xcb_change_window_attributes(client.get(), window, XCB_CW_EVENT_MASK, &mask);
        client.sync();
        input = X11PointerInput::connect(server.displayName());
        ASSERT_NE(input, nullptr);
    }

    QPoint pointer() {
        xcb_query_pointer_reply_t* reply =
            xcb_query_pointer_reply(client.get(), xcb_query_pointer(client.get(), client.root()), nullptr);
        const QPoint where = reply ? QPoint(reply->root_x, reply->root_y) : QPoint(-1, -1);
        std::free(reply);
        return where;
    }

    // The presses the window has received, waiting up to a few seconds for `count` of them.
    std::vector<SeenPress> presses(std::size_t count) {
        QDeadlineTimer deadline(5000);
        while (seen.size() < count && !deadline.hasExpired()) {
            xcb_generic_event_t* event = xcb_poll_for_event(client.get());
            if (!event) {
                QThread::msleep(5);
                continue;
            }
            if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS) {
                const auto* press = reinterpret_cast<xcb_button_press_event_t*>(event);
                seen.push_back({press->detail, QPoint(press->event_x, press->event_y)});
            }
            std::free(event);
        }
        return seen;
    }

    testing::XvfbServer server;
    testing::X11TestClient client{server.displayName()};
    xcb_window_t window = XCB_NONE;
    std::unique_ptr<X11PointerInput> input;
    std::vector<SeenPress> seen;
};

TEST_F(X11PointerInputTest, WarpMovesThePointer) {
    input->warpPointer(QPoint(250, 180));
    EXPECT_EQ(pointer(), QPoint(250, 180));
}

TEST_F(X11PointerInputTest, WheelNotchesReachTheWindowAtThePositionAndThePointerGoesBack) {
    client.warpPointer(20, 30);
    client.sync();
    input->scrollWheel(QPoint(200, 150), 3);
    input->scrollWheel(QPoint(210, 160), -1);
    const std::vector<SeenPress> expected{{5, {100, 50}}, {5, {100, 50}}, {5, {100, 50}}, {4, {110, 60}}};
    EXPECT_EQ(presses(4), expected);
    EXPECT_EQ(pointer(), QPoint(20, 30)) << "the user's pointer was left elsewhere";

    // Already there: the pointer stays.
    input->warpPointer(QPoint(200, 150));
    input->scrollWheel(QPoint(200, 150), 1);
    EXPECT_EQ(presses(5).back(), (SeenPress{5, {100, 50}}));
    EXPECT_EQ(pointer(), QPoint(200, 150));
}

TEST(X11PointerInputConnectTest, NoXTestNoInput) {
    testing::XvfbServer withoutXTest(QStringLiteral("640x480x24"),
                                     {QStringLiteral("-extension"), QStringLiteral("XTEST")});
    ASSERT_TRUE(withoutXTest.isRunning()) << withoutXTest.error().toStdString();
    EXPECT_EQ(X11PointerInput::connect(withoutXTest.displayName()), nullptr);
}

} // namespace
} // namespace vantorell::platform
