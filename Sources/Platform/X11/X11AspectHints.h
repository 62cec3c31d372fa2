#pragma once

#include <QSize>
#include <QWindow>

#include <xcb/xcb.h>

namespace vantorell::platform {

// Asks the window manager to keep `window` at the width-to-height `ratio` while the user resizes
// it: the minimum and maximum aspect of its WM_NORMAL_HINTS, the other hints left as they are.
// Qt rewrites the whole property whenever it moves or resizes a window, so callers apply this
// again after each such change.
void setAspectRatioHints(xcb_connection_t* connection, xcb_window_t window, QSize ratio);

// The same for a window of this application; false when it is not shown through X11.
bool setAspectRatioHints(QWindow* window, QSize ratio);

} // namespace vantorell::platform
