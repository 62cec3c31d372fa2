#pragma once

#include <QSize>

class QWindow;

namespace vantorell::platform {

// What the application asks of the window manager for its own windows, beyond what Qt's window
// flags say. Each request is a hint: a window manager may ignore it.
class WindowHints {
public:
    virtual ~WindowHints() = default;

    // Shows `window` on every virtual desktop, not only the current one. Asked before the window
    // is first shown, since window managers read it when the window is mapped.
    virtual void showOnAllDesktops(QWindow* window) = 0;
    // Keeps `window` at the width-to-height `ratio` while the user resizes it; other size hints
    // stay as they are. Qt rewrites the window's size hints whenever it moves or resizes it, so
    // callers ask again after each such change. Nothing happens for a ratio with no area.
    virtual void keepAspectRatio(QWindow* window, QSize ratio) = 0;
};

// For sessions whose window manager cannot be asked (offscreen, or not served): asks nothing.
class NullWindowHints final : public WindowHints {
public:
    void showOnAllDesktops(QWindow*) override {}
    void keepAspectRatio(QWindow*, QSize) override {}
};

} // namespace vantorell::platform
