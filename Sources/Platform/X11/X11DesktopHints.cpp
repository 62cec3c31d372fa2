#include "Platform/X11/X11DesktopHints.h"

#include "Platform/X11/X11Connection.h"

#include <QGuiApplication>
#include <QWindow>

namespace vantorell::platform {

void showOnAllDesktops(QWindow* window) {
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* connection = x11->connection();
    static const char name[] = "_NET_WM_DESKTOP";
    auto atom =
        x11Reply(connection, xcb_intern_atom_reply, xcb_intern_atom(connection, 0, sizeof(name) - 1, name));
    if (!atom)
        return;
    const std::uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), atom->atom,
                        XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
}

} // namespace vantorell::platform
