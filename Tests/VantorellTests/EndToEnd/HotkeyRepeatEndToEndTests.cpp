// A hotkey pressed in a burst on a machine whose every core is busy: the presses pile up in the
// application's queue, and each must not open an overlay of its own.
#include "CpuHog.h"
#include "EndToEnd/EndToEndSupport.h"
#include "SuiteLocks.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace vantorell {
namespace {

using testing::end_to_end::displaySize;
using testing::end_to_end::waitUntil;

// Watches the private server for full-screen windows that bypass the window manager, as the
// selection overlays do, and counts every time one was mapped, however briefly: a window made for
// the overlay, or one kept from an earlier overlay and shown again.
class OverlayMapWatch {
public:
    OverlayMapWatch(const QString& display, const QSize& screenSize) : screenSize_(screenSize) {
        connection_ = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(connection_))
            return;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_void_cookie_t selected =
            xcb_change_window_attributes_checked(connection_, root, XCB_CW_EVENT_MASK, &mask);
        xcb_generic_error_t* error = xcb_request_check(connection_, selected);
        watching_ = error == nullptr;
        std::free(error);
    }
    ~OverlayMapWatch() { xcb_disconnect(connection_); }
    OverlayMapWatch(const OverlayMapWatch&) = delete;
    OverlayMapWatch& operator=(const OverlayMapWatch&) = delete;

    bool isWatching() const { return watching_; }

    // The overlays mapped since the watch began, once the server's news so far has been read.
    std::size_t overlaysMapped() {
        read();
        return mapped_;
    }

private:
    void read() {
        // A round trip: everything the server sent before its answer is in the queue.
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            switch (event->response_type & 0x7f) {
            case XCB_CREATE_NOTIFY: {
                const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
                sizes_[created->window] = QSize(created->width, created->height);
                break;
            }
            case XCB_CONFIGURE_NOTIFY: {
                const auto* configured = reinterpret_cast<xcb_configure_notify_event_t*>(event);
                sizes_[configured->window] = QSize(configured->width, configured->height);
                break;
            }
            case XCB_MAP_NOTIFY: {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (map->override_redirect && sizeOf(map->window) == screenSize_)
                    ++mapped_;
                break;
            }
            default:
                break;
            }
            std::free(event);
        }
    }

    // The size of `window` as the server last said, or, for a window made before the watch began,
    // as it answers now.
    QSize sizeOf(xcb_window_t window) {
        if (const auto known = sizes_.find(window); known != sizes_.end())
            return known->second;
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        const QSize size = geometry ? QSize(geometry->width, geometry->height) : QSize();
        std::free(geometry);
        return sizes_[window] = size;
    }

    QSize screenSize_;
    xcb_connection_t* connection_ = nullptr;
    bool watching_ = false;
    std::map<xcb_window_t, QSize> sizes_;
    std::size_t mapped_ = 0;
};

// Its busy loop on every core would starve the timing checks and other busy tests.
VANTORELL_SUITE_LOCK(HotkeyRepeatEndToEndTest, testing::locks::cores);

class HotkeyRepeatEndToEndTest : public testing::end_to_end::EndToEndTest {
protected:
    std::size_t fullScreenWindowsShown() {
        std::size_t shown = 0;
        for (const QSize& size : visibleWindowSizes())
            shown += size == displaySize;
        return shown;
    }
    void pressEscape() { xdotool({QStringLiteral("key"), QStringLiteral("Escape")}); }
};

TEST_F(HotkeyRepeatEndToEndTest, TwentyRecordPressesOnABusyMachineOpenOneOverlayAndTheAppAnswersAfter) {
    ASSERT_NO_FATAL_FAILURE(startApp());
    // The hotkeys are taken once an overlay answers a press; the overlay goes again with Esc.
    ASSERT_TRUE(pressHotkeyForOverlay("0"));
    pressEscape();
    ASSERT_TRUE(waitUntil([&] { return fullScreenWindowsShown() == 0; }));

    OverlayMapWatch watch(server.displayName(), displaySize);
    ASSERT_TRUE(watch.isWatching());
    {
        testing::CpuHog hog(environment);
        ASSERT_TRUE(hog.isRunning());
        xdotool({QStringLiteral("key"), QStringLiteral("--repeat"), QStringLiteral("20"),
                 QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("ctrl+shift+0")});
        ASSERT_TRUE(waitUntil([&] { return fullScreenWindowsShown() > 0; }, 120000));
        EXPECT_EQ(fullScreenWindowsShown(), 1u);

        // The full-screen capture's press comes after the twenty through the same queue: once its
        // card is up, every one of them has been handled.
        pressEscape();
        ASSERT_TRUE(waitUntil([&] { return fullScreenWindowsShown() == 0; }, 120000));
        const QStringList before = dragImages();
        pressHotkey("8");
        EXPECT_FALSE(cardImageAfter(before).isNull());
        EXPECT_EQ(watch.overlaysMapped(), 1u) << "every press after the first was one overlay more";
        EXPECT_EQ(fullScreenWindowsShown(), 0u);
    }

    // The application answers as before: one press, one overlay, closed by Esc.
    ASSERT_TRUE(pressHotkeyForOverlay("0"));
    EXPECT_EQ(fullScreenWindowsShown(), 1u);
    pressEscape();
    EXPECT_TRUE(waitUntil([&] { return fullScreenWindowsShown() == 0; }));
    EXPECT_EQ(watch.overlaysMapped(), 2u);
}

} // namespace
} // namespace vantorell
