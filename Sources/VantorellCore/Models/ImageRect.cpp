#include "VantorellCore/Models/ImageRect.h"

#include <algorithm>

namespace vantorell {

namespace {

// Limits into lo...hi; like the comparisons it is made of, it lets NaN through.
double limited(double value, double lo, double hi) {
    if (value < lo)
        return lo;
    if (value > hi)
        return hi;
    return value;
}

} // namespace

ImageRect::ImageRect(const QRectF& rect) : ImageRect(rect.x(), rect.y(), rect.width(), rect.height()) {
    *this = standardized();
}

ImageRect::ImageRect(const ImagePoint& from, const ImagePoint& to)
    : x(std::min(from.x, to.x)), y(std::min(from.y, to.y)), width(std::max(from.x, to.x) - x),
      height(std::max(from.y, to.y) - y) {}

ImageRect ImageRect::standardized() const {
    ImageRect result = *this;
    if (result.width < 0) {
        result.x += result.width;
        result.width = -result.width;
    }
    if (result.height < 0) {
        result.y += result.height;
        result.height = -result.height;
    }
    return result;
}

double ImageRect::minX() const {
    return standardized().x;
}
double ImageRect::minY() const {
    return standardized().y;
}
double ImageRect::maxX() const {
    const ImageRect s = standardized();
    return s.x + s.width;
}
double ImageRect::maxY() const {
    const ImageRect s = standardized();
    return s.y + s.height;
}

QRectF ImageRect::rectF() const {
    const ImageRect s = standardized();
    return QRectF(s.x, s.y, s.width, s.height);
}

ImageRect ImageRect::clamped(const QSizeF& size) const {
    const double w = size.width() >= 0 ? size.width() : 0;
    const double h = size.height() >= 0 ? size.height() : 0;
    if (w <= 0 || h <= 0)
        return ImageRect();
    const double x0 = limited(minX(), 0, w);
    const double y0 = limited(minY(), 0, h);
    const double x1 = limited(maxX(), 0, w);
    const double y1 = limited(maxY(), 0, h);
    return ImageRect(x0, y0, std::max(x1 - x0, 0.0), std::max(y1 - y0, 0.0));
}

ImageRect ImageRect::translated(double dx, double dy, const QSizeF& clampedTo) const {
    return ImageRect(x + dx, y + dy, width, height).clamped(clampedTo);
}

} // namespace vantorell
