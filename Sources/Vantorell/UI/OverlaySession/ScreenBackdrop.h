#pragma once

#include <QImage>
#include <QList>
#include <QRect>

#include <optional>
#include <vector>

class QScreen;

namespace vantorell {

namespace platform {
class CompositorWatch;
class DisplayServer;
} // namespace platform

// What an overlay over the live screen shows behind its own drawing. While a compositing manager
// runs the overlay is translucent and the screen itself shows through; without one a translucent
// window shows black, so the overlay shows a picture of the screen taken just before it opens.
class ScreenBackdrop {
public:
    // Whether overlays over the live screen need a picture of it.
    static bool isNeeded(const platform::CompositorWatch& compositor);
    // The picture of `screen` to show, or a null image when `compositor` says the screen shows
    // through by itself. Take it before any panel of the overlay is shown.
    static QImage take(QScreen* screen, const platform::CompositorWatch& compositor);
    // The same for each of `screens`, grabbed together by `server` where one is given (over many
    // screens the server answers them all at once, into memory kept ready for them), else one
    // after another.
    static std::vector<QImage> takeAll(const QList<QScreen*>& screens,
                                       const platform::CompositorWatch& compositor,
                                       platform::DisplayServer* server);

    // Where `screen` lies in the display server's pixels.
    static QRect pixelRect(const QScreen* screen);
    // The picture of `pixels`, grabbed by `server` on a connection of its own, so that it may be
    // taken on any thread while the GUI thread goes on; none where the server has no such grab.
    // Throws the display server's error. Windows hidden just before are seen gone only once the
    // GUI thread's requests have been handled: synchronise with the window system first.
    static std::optional<QImage> takeApart(const platform::DisplayServer& server, const QRect& pixels);
};

} // namespace vantorell
