#pragma once

#include "VantorellCore/Models/ColorRGBA.h"
#include "VantorellCore/Models/ImagePoint.h"
#include "VantorellCore/Sampling/LoupeSample.h"
#include "VantorellCore/Sampling/SampledPixelColor.h"

#include <QImage>

#include <cstdint>
#include <optional>
#include <span>

namespace vantorell {

// Colours of one image for the eyedropper. The image is rasterised once into sRGB bytes (red,
// green, blue, alpha; colour premultiplied by alpha; rows from the top, no gaps), held in the
// converted image itself; every question afterwards is a direct read. Never changes after
// creation, so any thread may read it.
class ImageColorSampler {
public:
    // None for a null or empty image, or one that cannot be converted.
    static std::optional<ImageColorSampler> create(const QImage& image);

    // The colour shown outside the image in the loupe.
    static ColorRGBA canvasColor();

    int width() const { return width_; }
    int height() const { return height_; }
    std::span<const std::uint8_t> bytes() const;

    // The pixel the point falls in (coordinates are floored); none outside the image, including
    // for coordinates that are not finite.
    std::optional<SampledPixelColor> sample(ImagePoint point) const;
    // The square around that pixel, radius limited to 2...8; none when the point is outside.
    std::optional<LoupeSample> sampleLoupe(ImagePoint around, int radius) const;

private:
    explicit ImageColorSampler(QImage rgba);

    bool contains(int x, int y) const { return x >= 0 && x < width_ && y >= 0 && y < height_; }
    const std::uint8_t* pixel(int x, int y) const;

    int width_;
    int height_;
    // Format_RGBA8888_Premultiplied: four bytes a pixel, so its rows have no gaps.
    QImage rgba_;
};

} // namespace vantorell
