#pragma once

#include "Platform/CompositorWatch.h"
#include "Platform/DisplayServer.h"
#include "Platform/Input/GlobalInputMonitor.h"
#include "Platform/Input/HotkeyGrabber.h"

#include <memory>

namespace vantorell::platform {

// The one place that decides which backend serves this session, and makes each platform piece
// for it. Only X11 is served; anything else gets the null pieces, which keep the interface usable
// without capture. A portal backend would be one more session kind here.
class PlatformLoader {
public:
    enum class Session { x11, none };

    // X11 when an X display is named (DISPLAY set and not empty); read afresh on every call.
    static Session session();

    // X11 when the named display answers, the null server otherwise.
    static std::unique_ptr<DisplayServer> displayServer();
    // Clicks and keys of other applications: X11 when Qt itself runs on that display (our own
    // windows are told apart by Qt's window ids), the null monitor otherwise.
    static std::unique_ptr<GlobalInputMonitor> inputMonitor();
    // The X11 grabber, which takes nothing when no display can be reached.
    static std::unique_ptr<HotkeyGrabber> hotkeyGrabber();
    // Whether a compositing manager runs: X11 when Qt itself runs on that display, else a fixed
    // yes (offscreen and other sessions show translucent windows as they are).
    static std::unique_ptr<CompositorWatch> compositorWatch();
};

} // namespace vantorell::platform
