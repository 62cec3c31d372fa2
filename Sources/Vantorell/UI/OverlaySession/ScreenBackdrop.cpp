#include "Vantorell/UI/OverlaySession/ScreenBackdrop.h"

#include "Platform/CompositorWatch.h"

#include <QPixmap>
#include <QScreen>

namespace vantorell {

QImage ScreenBackdrop::take(QScreen* screen, const platform::CompositorWatch& compositor) {
    if (!screen || compositor.isCompositing())
        return {};
    return screen->grabWindow(0).toImage();
}

} // namespace vantorell
