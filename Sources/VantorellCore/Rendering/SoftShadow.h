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

// Paints the shadow that the shape drawn by `drawShape` would cast, under it; the shape itself is
// not drawn. Only the shape's bounds (plus the blur's reach) are rendered and blurred, so the cost
// follows the item, not the picture. `drawShape` paints in the painter's coordinates with the
// shape's own alpha; colours do not matter.
class SoftShadow {
public:
    static void paint(QPainter& target, const QRectF& shapeBounds, const ShadowStyle& style,
                      const std::function<void(QPainter&)>& drawShape);

    // The shadow of a filled rounded rectangle. Away from the corners a large rectangle's shadow
    // is the same along each edge, so it is computed once for a small rectangle with the same
    // corners and stretched: the cost no longer grows with the rectangle.
    static void paintRoundedRect(QPainter& target, const QRectF& rect, double radius,
                                 const ShadowStyle& style);
};

} // namespace vantorell
