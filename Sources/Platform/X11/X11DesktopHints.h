#pragma once

class QWindow;

namespace vantorell::platform {

// Asks the window manager to show `window`, one of this application's, on every virtual desktop
// (_NET_WM_DESKTOP of 0xFFFFFFFF, read when the window is mapped). Does nothing unless the
// application is shown through X11.
void showOnAllDesktops(QWindow* window);

} // namespace vantorell::platform
