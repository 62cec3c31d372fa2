#pragma once

#include "VantorellCore/Models/ImagePoint.h"

#include <QHashFunctions>
#include <QRectF>
#include <QSizeF>

namespace vantorell {

// A box in the pixel space of a captured image. Negative sizes are kept as stored (equality is on
// the stored fields); operations that need a proper box standardize first. Qt's own rectangle
// rules (closed containment, emptiness at zero) differ from the ones here, so none are borrowed.
struct ImageRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    constexpr ImageRect() = default;
    constexpr ImageRect(double rx, double ry, double w, double h) : x(rx), y(ry), width(w), height(h) {}
    // The standardized form of `rect`.
    explicit ImageRect(const QRectF& rect);
    // The box spanned by two points given in either order.
    ImageRect(const ImagePoint& from, const ImagePoint& to);

    // Same box with non-negative width and height.
    ImageRect standardized() const;
    double minX() const;
    double minY() const;
    double maxX() const;
    double maxY() const;

    QRectF rectF() const;

    // True when either side is at most half a pixel; negative sizes are therefore empty too.
    bool isEmpty() const { return width <= 0.5 || height <= 0.5; }

    // The part inside an image of `size`; a box wholly outside collapses onto the nearest edge.
    ImageRect clamped(const QSizeF& size) const;
    // Moved, then clamped. Lossy: a box pushed past an edge keeps its cut size when moved back.
    ImageRect translated(double dx, double dy, const QSizeF& clampedTo) const;

    friend constexpr bool operator==(const ImageRect&, const ImageRect&) = default;
};

inline size_t qHash(const ImageRect& rect, size_t seed = 0) noexcept {
    return qHashMulti(seed, rect.x, rect.y, rect.width, rect.height);
}

} // namespace vantorell
