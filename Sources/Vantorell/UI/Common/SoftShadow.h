#pragma once

#include <QColor>
#include <QRectF>

class QPainter;
class QPainterPath;

namespace vantorell {

// A blurred shadow of `shape`, offset by (dx, dy) (positive dy is down), in `colour`. `radius` is
// the blur radius of the design; the blur is gaussian with a deviation of half of it. The blurred
// mask is cached, so repainting the same shape is cheap.
void paintSoftShadow(QPainter& painter, const QPainterPath& shape, const QColor& colour, double radius,
                     double dx, double dy);

// How a raised card is painted: a rounded rectangle with an optional shadow below it and an
// outline stroked on its edge.
struct CardStyle {
    double cornerRadius = 12.0;
    QColor fill;
    QColor stroke; // invalid: no outline
    double strokeWidth = 1.0;
    QColor shadowColour; // invalid: no shadow
    double shadowRadius = 0.0;
    double shadowDx = 0.0;
    double shadowDy = 0.0;
    // Where no compositing manager runs, keep the rounded corners (the window is cut to them)
    // instead of painting square; the shadow is left out either way.
    bool keepsCornersWithoutCompositor = false;

    // A card of `fill`, outlined in `stroke` when that is valid, without a shadow.
    static CardStyle filled(double cornerRadius, const QColor& fill, const QColor& stroke = {},
                            double strokeWidth = 1.0);
    // This card over a shadow of `colour` blurred by `radius` and falling `dy` below it.
    CardStyle withShadow(const QColor& colour, double radius, double dy) const;

    // The light, gold-edged card that labels drawn over the screen sit on, its shadow falling
    // `shadowDy` below it.
    static CardStyle overlayLabel(double cornerRadius, double strokeWidth, double shadowRadius,
                                  double shadowDy);
};

// `rect` with half-round ends: the outline of a pill, chip or badge.
QPainterPath capsulePath(const QRectF& rect);

// Without its shadow, and square unless the style keeps its corners, on a translucent window that
// no compositing manager blends.
void paintCard(QPainter& painter, const QRectF& rect, const CardStyle& style);

} // namespace vantorell
