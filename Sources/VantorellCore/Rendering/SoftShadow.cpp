#include "VantorellCore/Rendering/SoftShadow.h"

#include "VantorellCore/Rendering/ImageFilters.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace vantorell {

void SoftShadow::paint(QPainter& target, const QRectF& shapeBounds, const ShadowStyle& style,
                       const std::function<void(QPainter&)>& drawShape) {
    if (!style.color.isValid() || style.color.alpha() == 0 || !shapeBounds.isValid())
        return;
    // The blur amount of a shadow spreads about like a Gaussian of half that deviation.
    const double sigma = std::max(0.0, style.blur) / 2.0;
    // Wide shadows are blurred at a reduced scale: the result is smooth either way and a card the
    // size of a 4K picture stays cheap.
    const double scale = sigma > 6 ? std::max(1.0 / 8, 3.0 / sigma) : 1.0;
    const double reach = std::ceil(3 * sigma) + 2;

    QRectF area = shapeBounds.adjusted(-reach, -reach, reach, reach);
    // Nothing outside the target (less the offset) can show, so nothing outside is rendered.
    if (const QPaintDevice* device = target.device()) {
        const QRectF visible =
            target.transform().inverted().mapRect(QRectF(0, 0, device->width(), device->height()));
        area = area.intersected(visible.translated(-style.offset).adjusted(-reach, -reach, reach, reach));
    }
    const QRect pixels = area.toAlignedRect();
    if (pixels.isEmpty())
        return;

    const QSize maskSize(std::max(1, int(std::ceil(pixels.width() * scale))),
                         std::max(1, int(std::ceil(pixels.height() * scale))));
    QImage mask(maskSize, QImage::Format_Alpha8);
    if (mask.isNull())
        return;
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale, scale);
        painter.translate(-pixels.topLeft());
        drawShape(painter);
    }
    ImageFilters::gaussianBlur(mask, sigma * scale);

    QImage tinted(maskSize, QImage::Format_ARGB32_Premultiplied);
    tinted.fill(style.color);
    {
        QPainter painter(&tinted);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.drawImage(0, 0, mask);
    }
    target.save();
    target.setRenderHint(QPainter::SmoothPixmapTransform);
    target.drawImage(QRectF(QPointF(pixels.topLeft()) + style.offset, QSizeF(pixels.size())), tinted);
    target.restore();
}

} // namespace vantorell
