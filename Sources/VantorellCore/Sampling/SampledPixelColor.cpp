#include "VantorellCore/Sampling/SampledPixelColor.h"

#include <algorithm>

namespace vantorell {

namespace {

int clampedByte(int value) {
    return std::clamp(value, 0, 255);
}

} // namespace

SampledPixelColor::SampledPixelColor(int red, int green, int blue, int x, int y)
    : r(clampedByte(red)), g(clampedByte(green)), b(clampedByte(blue)),
      hex(QStringLiteral("#%1%2%3")
              .arg(r, 2, 16, QLatin1Char('0'))
              .arg(g, 2, 16, QLatin1Char('0'))
              .arg(b, 2, 16, QLatin1Char('0'))
              .toUpper()),
      rgba(ColorRGBA::fromRgb8(r, g, b)), pixelX(x), pixelY(y) {}

QString SampledPixelColor::rgbString() const {
    return QStringLiteral("RGB(%1, %2, %3)").arg(r).arg(g).arg(b);
}

} // namespace vantorell
