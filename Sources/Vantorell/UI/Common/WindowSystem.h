#pragma once

namespace vantorell {

namespace platform {
class CompositorWatch;
class WindowHints;
} // namespace platform

// What the application's own windows ask of the window system: hints for the window manager, and
// whether a compositing manager blends translucent windows. The pieces are made where the
// application is assembled and handed to whatever opens windows; neither is owned here.
struct WindowSystem {
    platform::WindowHints* hints = nullptr;
    platform::CompositorWatch* compositor = nullptr;

    // Asks the window manager nothing and takes every window as blended, as an offscreen session
    // is served.
    static WindowSystem offscreen();
};

} // namespace vantorell
