#pragma once

#include "Platform/DesktopContent.h"

#include <QRectF>
#include <QString>

#include <cstdint>

namespace vantorell {

// A window the window picker offers, kept whole so that it can be captured without listing again.
struct PickableWindow {
    std::uint32_t id = 0;
    platform::WindowInfo platformWindow;
    // The owning application's name, "Window" when the window names none.
    QString appName;
    // Empty when the window has no title.
    QString title;
    // In screen points, origin at the top left of the primary screen (Qt's global coordinates).
    QRectF frame;

    bool operator==(const PickableWindow&) const = default;
};

} // namespace vantorell
