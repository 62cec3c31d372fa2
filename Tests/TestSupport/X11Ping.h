#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace vantorell::testing {

// The window manager's check that a client is alive, sent from a connection of the test's own: a
// _NET_WM_PING client message, which Qt's xcb platform echoes to the root window (for
// StructureNotify) from its GUI thread when it comes to it, after what the server gave it before.
class X11Ping {
public:
    explicit X11Ping(xcb_connection_t* connection)
        : connection_(connection), protocols_(atom("WM_PROTOCOLS")), ping_(atom("_NET_WM_PING")) {}

    // Sends the ping carrying `serial` to `window`; the caller flushes.
    void send(xcb_window_t window, std::uint32_t serial) const {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = protocols_;
        message.data.data32[0] = ping_;
        message.data.data32[1] = serial;
        message.data.data32[2] = window;
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&message));
    }

    // The serial an echo carries, when `event` is one.
    std::optional<std::uint32_t> echoed(const xcb_generic_event_t* event) const {
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return std::nullopt;
        const auto* echo = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (echo->type != protocols_ || echo->data.data32[0] != ping_)
            return std::nullopt;
        return echo->data.data32[1];
    }

private:
    xcb_atom_t atom(const char* name) const {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

    xcb_connection_t* connection_;
    xcb_atom_t protocols_;
    xcb_atom_t ping_;
};

} // namespace vantorell::testing
