#pragma once

#include <QByteArray>
#include <QString>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantorell::platform {

struct X11Free {
    void operator()(void* memory) const { std::free(memory); }
};
template <typename Reply> using X11Reply = std::unique_ptr<Reply, X11Free>;

// The reply to a request, owned; null when the request failed.
template <typename ReplyFunction, typename Cookie>
auto x11Reply(xcb_connection_t* connection, ReplyFunction function, Cookie cookie) {
    xcb_generic_error_t* error = nullptr;
    auto* reply = function(connection, cookie, &error);
    std::free(error);
    return X11Reply<std::remove_pointer_t<decltype(reply)>>(reply);
}

// For a request whose failure changes nothing: its error is dropped instead of waiting in the event
// queue for ever, since nothing reads events on these connections.
inline void x11Ignore(xcb_connection_t* connection, xcb_void_cookie_t cookie) {
    xcb_discard_reply(connection, cookie.sequence);
}

// One property as the server holds it, cut to the length asked for.
struct X11Property {
    xcb_atom_t type = XCB_NONE;
    std::uint8_t format = 0;
    QByteArray value;

    // The value as 32-bit items (format 32 only).
    std::vector<std::uint32_t> cardinals() const;
};

// An xcb connection with its default screen, its atoms and the extensions it offers. Shared by
// the X11 pieces of the platform layer; used from one thread.
class X11Connection {
public:
    // Connects to `displayName` (the DISPLAY form, such as ":0"); none when the server does not
    // answer.
    static std::shared_ptr<X11Connection> open(const QString& displayName);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_connection_t* get() const { return connection_; }
    // The name it was opened with, for opening another connection to the same server.
    const QString& displayName() const { return displayName_; }
    xcb_screen_t* screen() const { return screen_; }
    // The number of the default screen, as named in the display name (0 in ":0").
    int screenNumber() const { return screenNumber_; }
    xcb_window_t root() const { return screen_->root; }
    // False once the server has gone away; every later request fails.
    bool isAlive() const { return xcb_connection_has_error(connection_) == 0; }

    // The atom of `name`, interned on first use and remembered.
    xcb_atom_t atom(const std::string& name);
    // Interns several names with one round trip.
    void internAtoms(const std::vector<std::string>& names);

    // Whether the server offers an extension (xcb_shm_id, xcb_composite_id, ...).
    bool hasExtension(xcb_extension_t* extension) const;

    // Sends a property request for `window`; read it with takeProperty(). At most `maxBytes` of
    // the value are transferred, however long the other process made it.
    xcb_get_property_cookie_t requestProperty(xcb_window_t window, xcb_atom_t property,
                                              std::uint32_t maxBytes,
                                              xcb_atom_t type = XCB_GET_PROPERTY_TYPE_ANY);
    std::optional<X11Property> takeProperty(xcb_get_property_cookie_t cookie);
    std::optional<X11Property> property(xcb_window_t window, xcb_atom_t property, std::uint32_t maxBytes,
                                        xcb_atom_t type = XCB_GET_PROPERTY_TYPE_ANY);

    void flush() { xcb_flush(connection_); }
    // Waits until the server has handled every request sent so far.
    void sync();

private:
    X11Connection(xcb_connection_t* connection, xcb_screen_t* screen);

    xcb_connection_t* connection_;
    xcb_screen_t* screen_;
    std::map<std::string, xcb_atom_t> atoms_;
    QString displayName_;
    int screenNumber_ = 0;
};

} // namespace vantorell::platform
