#pragma once

#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vantorell::platform {

using DisplayId = std::uint32_t;
using WindowId = std::uint32_t;

// One monitor of the desktop. `geometry` is in device pixels of the whole desktop, origin at its
// top left.
struct Display {
    DisplayId id = 0;
    QString name;
    QRect geometry;

    bool operator==(const Display&) const = default;
};

// One top-level window as another process made it. Everything but the id and the frame comes
// from that process and is only to be shown, never interpreted.
struct WindowInfo {
    WindowId id = 0;
    std::optional<std::int64_t> processId;
    // The application's class name; none when the window names no application.
    std::optional<QString> applicationName;
    std::optional<QString> title;
    // The window with its decorations, in device pixels of the desktop.
    QRect frame;
    // 0 for ordinary windows; desktops below, docks, menus, tooltips and keep-above windows above.
    int layer = 0;
    bool isOnScreen = false;

    bool operator==(const WindowInfo&) const = default;
};

// The monitors and the windows front to back, taken together at one moment.
struct DesktopContent {
    std::vector<Display> displays;
    std::vector<WindowInfo> windows;
};

// Layers given to windows of particular kinds.
namespace window_layer {
inline constexpr int desktop = -1000;
inline constexpr int below = -1;
inline constexpr int normal = 0;
inline constexpr int keepAbove = 3;
inline constexpr int dock = 20;
inline constexpr int notification = 25;
inline constexpr int popup = 101;
inline constexpr int tooltip = 102;
} // namespace window_layer

} // namespace vantorell::platform
