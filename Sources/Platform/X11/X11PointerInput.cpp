#include "Platform/X11/X11PointerInput.h"

#include <xcb/xtest.h>

#include <cstdlib>

namespace vantorell::platform {

namespace {

constexpr std::uint8_t wheelUpButton = 4;
constexpr std::uint8_t wheelDownButton = 5;

} // namespace

std::unique_ptr<X11PointerInput> X11PointerInput::connect(const QString& displayName) {
    auto connection = X11Connection::open(displayName);
    if (!connection || !connection->hasExtension(&xcb_test_id))
        return nullptr;
    return std::make_unique<X11PointerInput>(std::move(connection));
}

X11PointerInput::X11PointerInput(std::shared_ptr<X11Connection> connection)
    : connection_(std::move(connection)) {}

std::optional<QPoint> X11PointerInput::pointer() {
    auto reply = x11Reply(connection_->get(), xcb_query_pointer_reply,
                          xcb_query_pointer(connection_->get(), connection_->root()));
    if (!reply || !reply->same_screen)
        return std::nullopt;
    return QPoint(reply->root_x, reply->root_y);
}

void X11PointerInput::warp(const QPoint& position) {
    x11Ignore(connection_->get(),
              xcb_warp_pointer_checked(connection_->get(), XCB_NONE, connection_->root(), 0, 0, 0, 0,
                                       std::int16_t(position.x()), std::int16_t(position.y())));
}

void X11PointerInput::warpPointer(const QPoint& position) {
    if (!connection_->isAlive())
        return;
    warp(position);
    connection_->sync();
}

void X11PointerInput::scrollWheel(const QPoint& position, int clicks) {
    if (!connection_->isAlive() || clicks == 0)
        return;
    // The server sends a wheel press to the window under the pointer, so the pointer visits the
    // position for the notches and goes back to where the user left it.
    const std::optional<QPoint> userPointer = pointer();
    if (userPointer != position)
        warp(position);
    const std::uint8_t button = clicks > 0 ? wheelDownButton : wheelUpButton;
    for (int notch = 0; notch < std::abs(clicks); ++notch) {
        for (const std::uint8_t type : {XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE})
            x11Ignore(connection_->get(), xcb_test_fake_input_checked(connection_->get(), type, button,
                                                                      XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0));
    }
    if (userPointer && *userPointer != position)
        warp(*userPointer);
    connection_->sync();
}

} // namespace vantorell::platform
