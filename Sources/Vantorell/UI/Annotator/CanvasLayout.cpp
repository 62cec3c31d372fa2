#include "Vantorell/UI/Annotator/CanvasLayout.h"

#include "VantorellCore/Engine/AnnotationEditorEngine.h"
#include "VantorellCore/Rendering/AnnotationRenderer.h"

#include <algorithm>
#include <cmath>

namespace vantorell {

CanvasLayout CanvasLayout::fit(const QSizeF& area, const QSize& displayedSize,
                               const AnnotationEditorEngine& engine) {
    return fit(area, displayedSize, engine.imageSize(), engine.current());
}

CanvasLayout CanvasLayout::fit(const QSizeF& area, const QSize& displayedSize, const QSizeF& imageSize,
                               const AnnotationDocumentSnapshot& document) {
    const double W = std::max(displayedSize.width(), 1);
    const double H = std::max(displayedSize.height(), 1);
    CanvasLayout layout;
    layout.scale = std::min(1.0, std::min(area.width() / W, area.height() / H));
    layout.displayRect = QRectF((area.width() - W * layout.scale) / 2, (area.height() - H * layout.scale) / 2,
                                W * layout.scale, H * layout.scale);
    const QSize pixels(static_cast<int>(std::lround(imageSize.width())),
                       static_cast<int>(std::lround(imageSize.height())));
    if (const std::optional<QRect> crop = AnnotationRenderer::cropArea(pixels, document.cropRect))
        layout.cropOffset = QPointF(crop->topLeft());
    if (document.beautifier.isEnabled)
        layout.beautifierPadding = AnnotationRenderer::backdropPadding(document.beautifier);
    return layout;
}

ImagePoint CanvasLayout::viewToImage(const QPointF& point) const {
    const double divisor = std::max(scale, 0.001);
    return ImagePoint((point.x() - displayRect.left()) / divisor - beautifierPadding + cropOffset.x(),
                      (point.y() - displayRect.top()) / divisor - beautifierPadding + cropOffset.y());
}

QPointF CanvasLayout::imageToView(const ImagePoint& point) const {
    return QPointF(displayRect.left() + (point.x - cropOffset.x() + beautifierPadding) * scale,
                   displayRect.top() + (point.y - cropOffset.y() + beautifierPadding) * scale);
}

QRectF CanvasLayout::imageRectToView(const ImageRect& rect) const {
    const QPointF topLeft = imageToView(ImagePoint(rect.x, rect.y));
    const QPointF bottomRight = imageToView(ImagePoint(rect.x + rect.width, rect.y + rect.height));
    return QRectF(topLeft, bottomRight);
}

QPointF loupePosition(const QPointF& hover, const QSizeF& container) {
    const double x = hover.x() + 86 < container.width() ? hover.x() + 74 : std::max(hover.x() - 74, 74.0);
    const double y = hover.y() - 84 > 64 ? hover.y() - 72 : std::min(hover.y() + 84, container.height() - 72);
    return QPointF(x, y);
}

} // namespace vantorell
