#include "Vantorell/UI/OverlaySession/ScreenBackdrop.h"

#include "Platform/CompositorWatch.h"

#include <QPixmap>
#include <QScreen>

namespace vantorell {

QImage ScreenBackdrop::take(QScreen* screen) {
    if (!screen || platform::CompositorWatch::shared().isCompositing())
        return {};
    return screen->grabWindow(0).toImage();
}

} // namespace vantorell
