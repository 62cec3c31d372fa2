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

std::vector<QImage> ScreenBackdrop::takeAll(const QList<QScreen*>& screens,
                                            const platform::CompositorWatch& compositor,
                                            platform::DisplayServer* server) {
    if (!isNeeded(compositor))
        return std::vector<QImage>(std::size_t(screens.size()));
    if (server) {
        std::vector<QRect> regions;
        for (const QScreen* screen : screens)
            regions.push_back(pixelRect(screen));
        try {
            return server->grabRegions(regions, {});
        } catch (const platform::DisplayServerError&) {
            // Taken the ordinary way below.
        }
    }
    std::vector<QImage> pictures;
    for (QScreen* screen : screens)
        pictures.push_back(take(screen, compositor));
    return pictures;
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
