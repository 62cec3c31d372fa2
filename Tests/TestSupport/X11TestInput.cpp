#include "X11TestInput.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>

namespace vantorell::testing {

namespace {

// The first key that carries `keysym` in the server's keymap; 0 when none does.
xcb_keycode_t keycodeOf(xcb_connection_t* connection, std::uint32_t keysym) {
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    const xcb_keycode_t code = codes ? codes[0] : 0;
    std::free(codes);
    xcb_key_symbols_free(symbols);
    return code;
}

} // namespace

X11TestInput::X11TestInput(const QString& displayName) {
    int screenNumber = 0;
    connection_ = xcb_connect(displayName.toLocal8Bit().constData(), &screenNumber);
    if (xcb_connection_has_error(connection_))
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    root_ = screens.data->root;
}

X11TestInput::~X11TestInput() {
    xcb_disconnect(connection_);
}

bool X11TestInput::isConnected() const {
    return connection_ && !xcb_connection_has_error(connection_);
}

void X11TestInput::sync() {
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void X11TestInput::tapKey(std::uint32_t keysym) {
    tapKey(keysym, {});
}

void X11TestInput::tapKey(std::uint32_t keysym, const std::vector<std::uint32_t>& heldKeysyms) {
    std::vector<xcb_keycode_t> held;
    for (std::uint32_t sym : heldKeysyms)
        held.push_back(keycodeOf(connection_, sym));
    const xcb_keycode_t code = keycodeOf(connection_, keysym);
    for (xcb_keycode_t modifier : held)
        xcb_test_fake_input(connection_, XCB_KEY_PRESS, modifier, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    for (auto modifier = held.rbegin(); modifier != held.rend(); ++modifier)
        xcb_test_fake_input(connection_, XCB_KEY_RELEASE, *modifier, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
}

void X11TestInput::pressKey(std::uint32_t keysym) {
    xcb_test_fake_input(connection_, XCB_KEY_PRESS, keycodeOf(connection_, keysym), XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, 0);
    sync();
}

void X11TestInput::releaseKey(std::uint32_t keysym) {
    xcb_test_fake_input(connection_, XCB_KEY_RELEASE, keycodeOf(connection_, keysym), XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, 0);
    sync();
}

bool X11TestInput::grabKey(std::uint32_t keysym, std::uint16_t modifiers) {
    xcb_generic_error_t* error = xcb_request_check(
        connection_, xcb_grab_key_checked(connection_, 0, root_, modifiers, keycodeOf(connection_, keysym),
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::free(error);
    return error == nullptr;
}

void X11TestInput::click(int button, QPoint position) {
    xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_,
                        std::int16_t(position.x()), std::int16_t(position.y()), 0);
    xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, std::uint8_t(button), XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                        0);
    xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, std::uint8_t(button), XCB_CURRENT_TIME, XCB_NONE, 0,
                        0, 0);
    sync();
}

void X11TestInput::releaseButton(int button) {
    xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, std::uint8_t(button), XCB_CURRENT_TIME, XCB_NONE, 0,
                        0, 0);
    sync();
}

QImage X11TestInput::grabScreen(const QRect& area) {
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, std::int16_t(area.x()),
                      std::int16_t(area.y()), std::uint16_t(area.width()), std::uint16_t(area.height()), ~0u),
        nullptr);
    QImage image;
    // A 24-bit screen comes as 32 bits a pixel, in the order of QImage's RGB32.
    if (reply && xcb_get_image_data_length(reply) == area.width() * area.height() * 4)
        image = QImage(xcb_get_image_data(reply), area.width(), area.height(), area.width() * 4,
                       QImage::Format_RGB32)
                    .copy();
    std::free(reply);
    return image;
}

std::uint32_t X11TestInput::createFocusedWindow() {
    const xcb_window_t window = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, 10, 10, 200, 150, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(connection_, window);
    sync();
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    sync();
    return window;
}

std::uint32_t X11TestInput::focusedWindow() {
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
    const std::uint32_t focus = reply ? reply->focus : 0;
    std::free(reply);
    return focus;
}

} // namespace vantorell::testing

namespace vantorell::testing {

std::vector<std::uint32_t> X11TestInput::windowProperty(std::uint32_t window, const char* name) {
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    if (!atom)
        return {};
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
        nullptr);
    std::free(atom);
    std::vector<std::uint32_t> items;
    if (reply && reply->format == 32) {
        const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        items.assign(values, values + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return items;
}

} // namespace vantorell::testing
