#include "VantorellCore/Models/ColorRGBA.h"

#include <algorithm>
#include <cmath>

namespace vantorell {

std::optional<QColor> ColorRGBA::qColor() const {
    const double components[] = {red, green, blue, alpha};
    if (!std::all_of(std::begin(components), std::end(components), [](double c) { return std::isfinite(c); }))
        return std::nullopt;
    const auto unit = [](double c) { return float(std::clamp(c, 0.0, 1.0)); };
    return QColor::fromRgbF(unit(red), unit(green), unit(blue), unit(alpha));
}

const QList<ColorRGBA>& ColorRGBA::defaultSwatches() {
    static const QList<ColorRGBA> swatches{vantCrimson(), tessoralGold(), fernwhistBlue(),
                                           emerald(),     charcoal(),     alabasterWhite()};
    return swatches;
}

} // namespace vantorell
