#include "Platform/X11/X11Connection.h"

#include <cstdlib>
#include <cstring>

namespace vantorell::platform {

std::vector<std::uint32_t> X11Property::cardinals() const {
    std::vector<std::uint32_t> items;
    if (format != 32)
        return items;
    items.resize(std::size_t(value.size()) / sizeof(std::uint32_t));
    // An empty property (no window states, or no windows mapped yet) has no bytes to copy.
    if (!items.empty())
        std::memcpy(items.data(), value.constData(), items.size() * sizeof(std::uint32_t));
    return items;
}

std::shared_ptr<X11Connection> X11Connection::open(const QString& displayName) {
    int screenNumber = 0;
    const QByteArray name = displayName.toLocal8Bit();
    xcb_connection_t* connection = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screenNumber);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(connection);
        return nullptr;
    }
    auto opened = std::shared_ptr<X11Connection>(new X11Connection(connection, it.data));
    opened->displayName_ = displayName;
    opened->screenNumber_ = screenNumber;
    return opened;
}

X11Connection::X11Connection(xcb_connection_t* connection, xcb_screen_t* screen)
    : connection_(connection), screen_(screen) {}

X11Connection::~X11Connection() {
    xcb_disconnect(connection_);
}

xcb_atom_t X11Connection::atom(const std::string& name) {
    if (const auto found = atoms_.find(name); found != atoms_.end())
        return found->second;
    internAtoms({name});
    const auto found = atoms_.find(name);
    return found == atoms_.end() ? xcb_atom_t(XCB_ATOM_NONE) : found->second;
}

void X11Connection::internAtoms(const std::vector<std::string>& names) {
    std::vector<std::pair<std::string, xcb_intern_atom_cookie_t>> pending;
    for (const std::string& name : names) {
        if (!atoms_.count(name))
            pending.emplace_back(name, xcb_intern_atom(connection_, 0, uint16_t(name.size()), name.data()));
    }
    for (auto& [name, cookie] : pending) {
        if (auto reply = x11Reply(connection_, xcb_intern_atom_reply, cookie))
            atoms_[name] = reply->atom;
    }
}

bool X11Connection::hasExtension(xcb_extension_t* extension) const {
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(connection_, extension);
    return data && data->present;
}

xcb_get_property_cookie_t X11Connection::requestProperty(xcb_window_t window, xcb_atom_t property,
                                                         std::uint32_t maxBytes, xcb_atom_t type) {
    return xcb_get_property(connection_, 0, window, property, type, 0, (maxBytes + 3) / 4);
}

std::optional<X11Property> X11Connection::takeProperty(xcb_get_property_cookie_t cookie) {
    const auto reply = x11Reply(connection_, xcb_get_property_reply, cookie);
    if (!reply || reply->type == XCB_NONE)
        return std::nullopt;
    const int length = xcb_get_property_value_length(reply.get());
    return X11Property{reply->type, reply->format,
                       QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), length)};
}

std::optional<X11Property> X11Connection::property(xcb_window_t window, xcb_atom_t property,
                                                   std::uint32_t maxBytes, xcb_atom_t type) {
    return takeProperty(requestProperty(window, property, maxBytes, type));
}

void X11Connection::sync() {
    x11Reply(connection_, xcb_get_input_focus_reply, xcb_get_input_focus(connection_));
}

} // namespace vantorell::platform
