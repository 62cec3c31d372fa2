#pragma once

#include "VantorellCore/Models/ColorRGBA.h"
#include "VantorellCore/Models/RawValue.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <array>

namespace vantorell {

// Backdrop gradients, in the order of the annotator's preset grid. The raw value doubles as the
// preset's identifier.
enum class BeautifierPreset {
    transparent,
    warmAlabaster,
    tessoralGoldGradient,
    cleanSlate,
    fernwhistBlue,
};

template <> struct EnumCases<BeautifierPreset> {
    static constexpr std::array all{BeautifierPreset::transparent, BeautifierPreset::warmAlabaster,
                                    BeautifierPreset::tessoralGoldGradient, BeautifierPreset::cleanSlate,
                                    BeautifierPreset::fernwhistBlue};
};

QString rawValue(BeautifierPreset preset);
QString displayName(BeautifierPreset preset);
// Gradient stops from first to last, all opaque; empty for `transparent` (no backdrop fill).
QList<ColorRGBA> gradientColors(BeautifierPreset preset);

inline size_t qHash(BeautifierPreset preset, size_t seed = 0) noexcept {
    return ::qHash(int(preset), seed);
}

} // namespace vantorell
