#pragma once

#include "VantorellCore/Models/ColorRGBA.h"

#include <QString>

namespace vantorell {

// One sampled pixel: its colour bytes, their hex text and colour, and where it sits.
struct SampledPixelColor {
    int r = 0;
    int g = 0;
    int b = 0;
    // "#RRGGBB" in upper-case hexadecimal.
    QString hex;
    ColorRGBA rgba;
    int pixelX = 0;
    int pixelY = 0;

    // Clamps the components to 0...255 first; the position is kept as given.
    SampledPixelColor(int red, int green, int blue, int x, int y);

    // "RGB(r, g, b)".
    QString rgbString() const;

    bool operator==(const SampledPixelColor&) const = default;
};

} // namespace vantorell
