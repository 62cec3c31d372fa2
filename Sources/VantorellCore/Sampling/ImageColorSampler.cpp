#include "VantorellCore/Sampling/ImageColorSampler.h"

#include <QColorSpace>

#include <algorithm>
#include <cmath>

namespace vantorell {

namespace {

constexpr int kMinimumLoupeRadius = 2;
constexpr int kMaximumLoupeRadius = 8;

// Floors `value` into a pixel index of 0..<limit; none outside, for NaN and for infinities.
std::optional<int> pixelIndex(double value, int limit) {
    const double floored = std::floor(value);
    if (!(floored >= 0 && floored < limit)) {
        return std::nullopt;
    }
    return int(floored);
}

} // namespace

ImageColorSampler::ImageColorSampler(QImage rgba)
    : width_(rgba.width()), height_(rgba.height()), rgba_(std::move(rgba)) {}

std::optional<ImageColorSampler> ImageColorSampler::create(const QImage& image) {
    if (image.isNull() || image.width() < 1 || image.height() < 1) {
        return std::nullopt;
    }
    QImage converted = image;
    // A capture in a wide-gamut space is sampled as its sRGB equivalent.
    if (converted.colorSpace().isValid() && converted.colorSpace() != QColorSpace(QColorSpace::SRgb)) {
        converted.convertToColorSpace(QColorSpace::SRgb);
    }
    converted = converted.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (converted.isNull() || converted.size() != image.size() ||
        converted.bytesPerLine() != qsizetype(converted.width()) * 4) {
        return std::nullopt;
    }
    return ImageColorSampler(std::move(converted));
}

std::span<const std::uint8_t> ImageColorSampler::bytes() const {
    return {rgba_.constBits(), size_t(rgba_.sizeInBytes())};
}

ColorRGBA ImageColorSampler::canvasColor() {
    return ColorRGBA::fromRgb8(239, 235, 228);
}

const std::uint8_t* ImageColorSampler::pixel(int x, int y) const {
    return rgba_.constScanLine(y) + size_t(x) * 4;
}

std::optional<SampledPixelColor> ImageColorSampler::sample(ImagePoint point) const {
    const std::optional<int> x = pixelIndex(point.x, width_);
    const std::optional<int> y = pixelIndex(point.y, height_);
    if (!x || !y) {
        return std::nullopt;
    }
    // Alpha is left out and the components stay premultiplied: a translucent pixel reads as its
    // colour darkened by its coverage, which is what it shows over black.
    const std::uint8_t* bytes = pixel(*x, *y);
    return SampledPixelColor(bytes[0], bytes[1], bytes[2], *x, *y);
}

std::optional<LoupeSample> ImageColorSampler::sampleLoupe(ImagePoint around, int radius) const {
    std::optional<SampledPixelColor> center = sample(around);
    if (!center) {
        return std::nullopt;
    }
    const int used = std::clamp(radius, kMinimumLoupeRadius, kMaximumLoupeRadius);
    QList<QList<ColorRGBA>> grid;
    grid.reserve(2 * used + 1);
    for (int dy = -used; dy <= used; ++dy) {
        QList<ColorRGBA> row;
        row.reserve(2 * used + 1);
        for (int dx = -used; dx <= used; ++dx) {
            const int x = center->pixelX + dx;
            const int y = center->pixelY + dy;
            if (!contains(x, y)) {
                row.append(canvasColor());
                continue;
            }
            const std::uint8_t* bytes = pixel(x, y);
            row.append(ColorRGBA::fromRgb8(bytes[0], bytes[1], bytes[2]));
        }
        grid.append(std::move(row));
    }
    return LoupeSample{std::move(*center), std::move(grid), used};
}

} // namespace vantorell
