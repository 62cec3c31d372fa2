#pragma once

#include "Platform/DesktopContent.h"

#include <QRectF>

#include <optional>
#include <vector>

class QScreen;

namespace vantorell {

// Screen questions asked all over the application, and the conversion between the window
// system's device pixels and Qt's screen points.
class ScreenCoordinateHelper {
public:
    // The first screen whose frame holds the pointer, else the primary screen, else the first;
    // null only when there is no screen at all.
    static QScreen* screenContainingMouse();

    // The display the shared display server drives for `screen`, or none.
    static std::optional<platform::DisplayId> displayID(const QScreen* screen);
    // The same among `displays`: the display of the screen's name, else of its device geometry.
    static std::optional<platform::DisplayId> displayID(const QScreen* screen,
                                                        const std::vector<platform::Display>& displays);

    // The height in points of the screen at (0, 0), else of the first screen, else 1080.
    static double primaryScreenHeight();

    // `screen`'s frame in device pixels: Qt keeps a screen's origin and scales its size.
    static QRect deviceGeometry(const QScreen* screen);
    // A rectangle in device pixels converted to points through the screen that holds its top-left
    // corner (else the one it overlaps most, else the primary screen; unchanged without screens).
    static QRectF pointsFromDevicePixels(const QRect& rect);
};

} // namespace vantorell
