#include "VantorellCore/Rendering/SoftShadow.h"

#include "VantorellCore/Rendering/ImageFilters.h"
#include "VantorellCore/Rendering/ScratchImage.h"

#include <QImage>
#include <QPainterPath>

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
    thread_local std::vector<uchar> maskStore;
    thread_local std::vector<uchar> tintStore;
    QImage mask = ScratchImage::view(maskStore, maskSize, QImage::Format_Alpha8);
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

    QImage tinted = ScratchImage::view(tintStore, maskSize, QImage::Format_ARGB32_Premultiplied);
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
    mask = QImage();
    tinted = QImage();
    ScratchImage::trim(maskStore);
    ScratchImage::trim(tintStore);
}

void SoftShadow::paintRoundedRect(QPainter& target, const QRectF& rect, double radius,
                                  const ShadowStyle& style) {
    const double sigma = std::max(0.0, style.blur) / 2.0;
    const double reach = std::ceil(3 * sigma) + 2;
    // Corner pieces: the radius plus the blur's reach inward, so the stretched middle is uniform.
    const double corner = std::ceil(radius + reach + 1);
    auto drawRounded = [radius](const QRectF& area) {
        return [area, radius](QPainter& mask) {
            QPainterPath path;
            path.addRoundedRect(area, radius, radius);
            mask.fillPath(path, Qt::black);
        };
    };
    const bool aligned = rect.topLeft() == rect.topLeft().toPoint() && rect.size() == rect.size().toSize();
    if (!aligned || rect.width() < 2 * corner + 2 || rect.height() < 2 * corner + 2) {
        paint(target, rect, style, drawRounded(rect));
        return;
    }

    // The small rectangle's shadow, then nine pieces of it laid around the large rectangle.
    const QRectF small(0, 0, 2 * corner + 1, 2 * corner + 1);
    const double margin = reach + std::ceil(std::max(std::abs(style.offset.x()), std::abs(style.offset.y())));
    QImage patch(int(small.width() + 2 * margin), int(small.height() + 2 * margin),
                 QImage::Format_ARGB32_Premultiplied);
    if (patch.isNull())
        return;
    patch.fill(Qt::transparent);
    {
        QPainter painter(&patch);
        painter.translate(margin, margin);
        paint(painter, small, style, drawRounded(small));
    }
    const double edge = margin + corner; // width of each corner piece in the patch
    const double stretchW = rect.width() - 2 * corner;
    const double stretchH = rect.height() - 2 * corner;
    const QPointF origin = rect.topLeft() - QPointF(margin, margin);
    const double xs[] = {0, edge, edge + 1, double(patch.width())};
    const double ys[] = {0, edge, edge + 1, double(patch.height())};
    const double txs[] = {0, edge, edge + stretchW, edge + stretchW + edge};
    const double tys[] = {0, edge, edge + stretchH, edge + stretchH + edge};
    target.save();
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            const QRectF source(xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]);
            const QRectF destination(origin.x() + txs[i], origin.y() + tys[j], txs[i + 1] - txs[i],
                                     tys[j + 1] - tys[j]);
            if (i == 1 && j == 1) {
                // The middle is one uniform colour: fill it instead of scaling a pixel up.
                target.fillRect(destination,
                                QColor::fromRgba64(patch.pixelColor(int(edge), int(edge)).rgba64()));
                continue;
            }
            target.drawImage(destination, patch, source);
        }
    }
    target.restore();
}

} // namespace vantorell
