#include "Vantorell/UI/Common/SoftShadow.h"

#include "Vantorell/UI/Common/TranslucencyFallback.h"
#include "Vantorell/UI/Common/VantTheme.h"
#include "VantorellCore/Rendering/ImageFilters.h"

#include <QCache>
#include <QDataStream>
#include <QIODevice>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vantorell {

namespace {

struct ShadowMask {
    QImage alpha;   // Format_Alpha8 at device pixels
    QPointF origin; // top left in the shape's logical coordinates
};

QByteArray cacheKey(const QPainterPath& shape, double radius, double scale) {
    QByteArray key;
    QDataStream stream(&key, QIODevice::WriteOnly);
    stream << shape << radius << scale;
    return key;
}

ShadowMask makeMask(const QPainterPath& shape, double radius, double scale) {
    const double sigma = radius / 2.0;
    const double margin = std::ceil(sigma * 3.0) + 1.0;
    const QRectF bounds = shape.boundingRect().adjusted(-margin, -margin, margin, margin);
    const QSize pixels(int(std::ceil(bounds.width() * scale)), int(std::ceil(bounds.height() * scale)));
    QImage alpha(pixels, QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter painter(&alpha);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale, scale);
        painter.translate(-bounds.topLeft());
        painter.fillPath(shape, Qt::black);
    }
    ImageFilters::gaussianBlur(alpha, sigma * scale);
    return ShadowMask{std::move(alpha), bounds.topLeft()};
}

} // namespace

void paintSoftShadow(QPainter& painter, const QPainterPath& shape, const QColor& colour, double radius,
                     double dx, double dy) {
    if (shape.isEmpty() || colour.alpha() == 0)
        return;
    const double scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    static QCache<QByteArray, ShadowMask> cache(24);
    const QByteArray key = cacheKey(shape, radius, scale);
    ShadowMask* mask = cache.object(key);
    if (!mask) {
        mask = new ShadowMask(makeMask(shape, radius, scale));
        cache.insert(key, mask);
    }

    QImage tinted(mask->alpha.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    {
        QPainter tint(&tinted);
        tint.drawImage(0, 0, mask->alpha);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(tinted.rect(), colour);
    }
    tinted.setDevicePixelRatio(scale);
    painter.drawImage(mask->origin + QPointF(dx, dy), tinted);
}

void paintCard(QPainter& painter, const QRectF& rect, const CardStyle& style) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const bool flat = TranslucencyFallback::paintsFlat(painter);
    QPainterPath shape;
    if (flat && !style.keepsCornersWithoutCompositor)
        shape.addRect(rect);
    else
        shape.addRoundedRect(rect, style.cornerRadius, style.cornerRadius);
    if (style.shadowColour.isValid() && !flat)
        paintSoftShadow(painter, shape, style.shadowColour, style.shadowRadius, style.shadowDx,
                        style.shadowDy);
    painter.fillPath(shape, style.fill);
    if (style.stroke.isValid() && style.strokeWidth > 0.0) {
        QPen pen(style.stroke, style.strokeWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.strokePath(shape, pen);
    }
    painter.restore();
}

QPainterPath capsulePath(const QRectF& rect) {
    QPainterPath path;
    const double radius = rect.height() / 2.0;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

CardStyle CardStyle::filled(double cornerRadius, const QColor& fill, const QColor& stroke,
                            double strokeWidth) {
    CardStyle style;
    style.cornerRadius = cornerRadius;
    style.fill = fill;
    style.stroke = stroke;
    style.strokeWidth = strokeWidth;
    return style;
}

CardStyle CardStyle::withShadow(const QColor& colour, double radius, double dy) const {
    CardStyle style = *this;
    style.shadowColour = colour;
    style.shadowRadius = radius;
    style.shadowDy = dy;
    return style;
}

CardStyle CardStyle::overlayLabel(double cornerRadius, double strokeWidth, double shadowRadius,
                                  double shadowDy) {
    return filled(cornerRadius, VantTheme::alabasterElevated(), VantTheme::warmGold(), strokeWidth)
        .withShadow(VantTheme::shade(0.18), shadowRadius, shadowDy);
}

} // namespace vantorell
