#include "Platform/X11/X11AspectHints.h"

#include <QGuiApplication>

#include <xcb/xcb_icccm.h>

namespace vantorell::platform {

void setAspectRatioHints(xcb_connection_t* connection, xcb_window_t window, QSize ratio) {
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

bool setAspectRatioHints(QWindow* window, QSize ratio) {
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return false;
    setAspectRatioHints(x11->connection(), xcb_window_t(window->winId()), ratio);
    return true;
}

} // namespace vantorell::platform
