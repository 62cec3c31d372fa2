#pragma once

#include <QImage>

#include <span>

namespace vantorell {

// Box passes over the bytes of an Alpha8 or ARGB32 premultiplied image, each channel on its own,
// edges clamped: every pass a horizontal then a vertical sweep that takes each window's sum, adds
// half the width and divides by the width, rounding down. Both sweeps run down columns sixteen
// bytes at a time: the horizontal one reads a transposed copy of the image, and each sweep writes
// its result transposed, so the next one again runs down columns.
class BoxBlur {
public:
    // One pass per width (odd, at least 1), in order, in place.
    static void apply(QImage& image, std::span<const int> widths);
};

} // namespace vantorell
