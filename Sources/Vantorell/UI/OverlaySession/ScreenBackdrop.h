#pragma once

#include <QImage>

class QScreen;

namespace vantorell {

namespace platform {
class CompositorWatch;
} // namespace platform

// What an overlay over the live screen shows behind its own drawing. While a compositing manager
// runs the overlay is translucent and the screen itself shows through; without one a translucent
// window shows black, so the overlay shows a picture of the screen taken just before it opens.
class ScreenBackdrop {
public:
    // The picture of `screen` to show, or a null image when `compositor` says the screen shows
    // through by itself. Take it before any panel of the overlay is shown.
    static QImage take(QScreen* screen, const platform::CompositorWatch& compositor);
};

} // namespace vantorell
