#pragma once

#include <QHashFunctions>
#include <QPointF>

namespace vantorell {

// A position in the pixel space of a captured image: origin top-left, y grows downward.
struct ImagePoint {
    double x = 0;
    double y = 0;

    constexpr ImagePoint() = default;
    constexpr ImagePoint(double px, double py) : x(px), y(py) {}
    explicit constexpr ImagePoint(const QPointF& point) : x(point.x()), y(point.y()) {}

    constexpr QPointF pointF() const { return QPointF(x, y); }

    friend constexpr bool operator==(const ImagePoint&, const ImagePoint&) = default;
};

inline size_t qHash(const ImagePoint& point, size_t seed = 0) noexcept {
    return qHashMulti(seed, point.x, point.y);
}

} // namespace vantorell
