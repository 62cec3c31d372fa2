#pragma once

#include "Platform/WindowHints.h"

#include <xcb/xcb.h>

#include <memory>

namespace vantorell::platform {

// The hints as window properties (EWMH's _NET_WM_DESKTOP, ICCCM's WM_NORMAL_HINTS), written over
// Qt's own connection to the X server, which shows the windows they are for.
class X11WindowHints final : public WindowHints {
public:
    // None unless Qt shows the application through X11.
    static std::unique_ptr<X11WindowHints> connect();

    void showOnAllDesktops(QWindow* window) override;
    void keepAspectRatio(QWindow* window, QSize ratio) override;

    // The aspect hint on any client's window: the minimum and maximum aspect of its
    // WM_NORMAL_HINTS, the other hints left as they are.
    static void setAspectRatioHints(xcb_connection_t* connection, xcb_window_t window, QSize ratio);

private:
    X11WindowHints() = default;

    // Qt's connection; none once the application object has gone.
    static xcb_connection_t* connection();
};

} // namespace vantorell::platform
