#include "Platform/X11/X11WindowHints.h"

#include "Platform/X11/X11Connection.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb_icccm.h>

namespace vantorell::platform {

std::unique_ptr<X11WindowHints> X11WindowHints::connect() {
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !connection())
        return nullptr;
    return std::unique_ptr<X11WindowHints>(new X11WindowHints);
}

xcb_connection_t* X11WindowHints::connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

void X11WindowHints::showOnAllDesktops(QWindow* window) {
    xcb_connection_t* connection = X11WindowHints::connection();
    if (!window || !connection)
        return;
    static const char name[] = "_NET_WM_DESKTOP";
    auto atom =
        x11Reply(connection, xcb_intern_atom_reply, xcb_intern_atom(connection, 0, sizeof(name) - 1, name));
    if (!atom)
        return;
    const std::uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), atom->atom,
                        XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
}

void X11WindowHints::keepAspectRatio(QWindow* window, QSize ratio) {
    xcb_connection_t* connection = X11WindowHints::connection();
    if (window && connection)
        setAspectRatioHints(connection, xcb_window_t(window->winId()), ratio);
}

void X11WindowHints::setAspectRatioHints(xcb_connection_t* connection, xcb_window_t window, QSize ratio) {
    if (ratio.width() <= 0 || ratio.height() <= 0)
        return;
    xcb_size_hints_t hints{};
    if (!xcb_icccm_get_wm_normal_hints_reply(connection, xcb_icccm_get_wm_normal_hints(connection, window),
                                             &hints, nullptr))
        hints = xcb_size_hints_t{};
    xcb_icccm_size_hints_set_aspect(&hints, ratio.width(), ratio.height(), ratio.width(), ratio.height());
    xcb_icccm_set_wm_normal_hints(connection, window, &hints);
    xcb_flush(connection);
}

} // namespace vantorell::platform
