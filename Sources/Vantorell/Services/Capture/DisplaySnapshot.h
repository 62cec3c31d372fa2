#pragma once

#include "Platform/DesktopContent.h"

#include <QImage>
#include <QPointer>
#include <QScreen>

namespace vantorell {

// A frozen image of one display, without the pointer and without this application's windows.
// The image's pixel origin is the screen's top-left corner.
struct DisplaySnapshot {
    // Null once the screen has gone away.
    QPointer<QScreen> screen;
    platform::Display display;
    // The whole display at its native pixel size (points times devicePixelRatio, rounded).
    QImage image;
    double devicePixelRatio = 1.0;
};

} // namespace vantorell
