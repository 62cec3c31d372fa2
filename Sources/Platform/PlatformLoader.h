#pragma once

#include <memory>

namespace vantorell::platform {

class AudioCapture;
class CompositorWatch;
class DisplayServer;
class GlobalInputMonitor;
class HotkeyGrabber;
class PointerInput;
class WindowHints;

// The one place that decides which backend serves this session, and makes each platform piece
// for it. Only the X11 desktop is served (X11 for the window system, PulseAudio for sound); a
// piece that cannot reach its server, and every piece of the null backend, is the null one, which
// keeps the interface usable without capture. A portal backend would be one more kind here.
class PlatformLoader {
public:
    enum class Backend { x11, null };

    // The environment variable that picks the backend, for tests: "x11" or "null".
    static constexpr const char* backendVariable = "VANTORELL_PLATFORM";

    // The backend the variable names, read afresh on every call; X11 when it is unset or names
    // neither.
    static Backend backend();

    // X11 when an X display is named (DISPLAY set and not empty) and answers.
    static std::unique_ptr<DisplayServer> displayServer();
    // Clicks and keys of other applications: X11 when Qt itself runs on the named display (our
    // own windows are told apart by Qt's window ids).
    static std::unique_ptr<GlobalInputMonitor> inputMonitor();
    // The X11 grabber, which takes nothing when no display can be reached.
    static std::unique_ptr<HotkeyGrabber> hotkeyGrabber();
    // XTest on the named display.
    static std::unique_ptr<PointerInput> pointerInput();
    // The PulseAudio capture, from the media module, which this opens: made when a recording
    // first needs it, so that launching the program maps none of it. Throws MediaWriterError when
    // the module cannot be opened.
    static std::unique_ptr<AudioCapture> audioCapture();
    // X11 when Qt itself shows the application's windows through X11.
    static std::unique_ptr<WindowHints> windowHints();
    // Whether a compositing manager runs: X11 when Qt itself runs on the named display, else a
    // fixed yes (offscreen and other sessions show translucent windows as they are).
    static std::unique_ptr<CompositorWatch> compositorWatch();
};

} // namespace vantorell::platform
