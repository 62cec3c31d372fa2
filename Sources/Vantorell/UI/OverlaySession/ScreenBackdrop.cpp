#include "Vantorell/UI/OverlaySession/ScreenBackdrop.h"

#include "Platform/CompositorWatch.h"
#include "Platform/DisplayServer.h"

#include <QPixmap>
#include <QScreen>

namespace vantorell {

bool ScreenBackdrop::isNeeded(const platform::CompositorWatch& compositor) {
    return !compositor.isCompositing();
}

QImage ScreenBackdrop::take(QScreen* screen, const platform::CompositorWatch& compositor) {
    if (!screen || !isNeeded(compositor))
        return {};
    return screen->grabWindow(0).toImage();
}

QRect ScreenBackdrop::pixelRect(const QScreen* screen) {
    // Qt scales a screen's size by its pixel ratio and keeps its corner where the server has it.
    const QRect geometry = screen->geometry();
    return QRect(geometry.topLeft(), (QSizeF(geometry.size()) * screen->devicePixelRatio()).toSize());
}

std::optional<QImage> ScreenBackdrop::takeApart(const platform::DisplayServer& server, const QRect& pixels) {
    return server.grabRegionApart(pixels);
}

} // namespace vantorell
