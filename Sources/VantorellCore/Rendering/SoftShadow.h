#pragma once

#include <QColor>
#include <QPainter>
#include <QPointF>
#include <QRectF>

#include <functional>

namespace vantorell {

// A drop shadow: offset in image pixels (y grows downward), Gaussian blur amount, colour.
struct ShadowStyle {
    QPointF offset;
    double blur = 0;
    QColor color;
};

// Paints the shadow that the shape drawn by `drawShape` would cast, under it. Only the shape's
// bounds (plus the blur's reach) are rendered and blurred, so the cost follows the item, not the
// picture. `drawShape` paints in the painter's coordinates.
class SoftShadow {
public:
    // The shadow alone, the shape not drawn. `drawShape` paints with the shape's own alpha;
    // colours do not matter.
    static void paint(QPainter& target, const QRectF& shapeBounds, const ShadowStyle& style,
                      const std::function<void(QPainter&)>& drawShape);

    // The shadow, then the shape itself in `color`, both from the one coverage that `drawShape`
    // paints: it draws the shape opaque, in any colour. The shape is rasterised once instead of
    // twice, and where its parts overlap it is tinted once. The shadow is as strong as the shape's
    // alpha.
    static void paintWithShape(QPainter& target, const QRectF& shapeBounds, const ShadowStyle& style,
                               const QColor& color, const std::function<void(QPainter&)>& drawShape);

    // The shadow of a filled rounded rectangle. Away from the corners a large rectangle's shadow
    // is the same along each edge, so it is computed once for a small rectangle with the same
    // corners and stretched: the cost no longer grows with the rectangle. The pixels of `covered`
    // (in the painter's coordinates), which the caller paints over opaque next, may be left out.
    static void paintRoundedRect(QPainter& target, const QRectF& rect, double radius,
                                 const ShadowStyle& style, const QRect& covered = QRect());
};

} // namespace vantorell
