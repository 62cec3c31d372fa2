#include "VantorellCore/Models/BeautifierPreset.h"

namespace vantorell {

QString rawValue(BeautifierPreset preset) {
    switch (preset) {
    case BeautifierPreset::transparent:
        return QStringLiteral("transparent");
    case BeautifierPreset::warmAlabaster:
        return QStringLiteral("warmAlabaster");
    case BeautifierPreset::tessoralGoldGradient:
        return QStringLiteral("tessoralGoldGradient");
    case BeautifierPreset::cleanSlate:
        return QStringLiteral("cleanSlate");
    case BeautifierPreset::fernwhistBlue:
        return QStringLiteral("fernwhistBlue");
    }
    return {};
}

QString displayName(BeautifierPreset preset) {
    switch (preset) {
    case BeautifierPreset::transparent:
        return QStringLiteral("Transparent");
    case BeautifierPreset::warmAlabaster:
        return QStringLiteral("Warm Alabaster");
    case BeautifierPreset::tessoralGoldGradient:
        return QStringLiteral("Tessoral Gold");
    case BeautifierPreset::cleanSlate:
        return QStringLiteral("Clean Slate");
    case BeautifierPreset::fernwhistBlue:
        return QStringLiteral("Fernwhist Blue");
    }
    return {};
}

QList<ColorRGBA> gradientColors(BeautifierPreset preset) {
    switch (preset) {
    case BeautifierPreset::transparent:
        return {};
    case BeautifierPreset::warmAlabaster:
        return {ColorRGBA::fromRgb8(251, 249, 244), ColorRGBA::fromRgb8(239, 233, 220)};
    case BeautifierPreset::tessoralGoldGradient:
        return {ColorRGBA::fromRgb8(247, 223, 145), ColorRGBA::fromRgb8(221, 168, 50),
                ColorRGBA::fromRgb8(188, 126, 20)};
    case BeautifierPreset::cleanSlate:
        return {ColorRGBA::fromRgb8(244, 246, 249), ColorRGBA::fromRgb8(223, 229, 238)};
    case BeautifierPreset::fernwhistBlue:
        return {ColorRGBA::fromRgb8(87, 178, 238), ColorRGBA::fromRgb8(30, 115, 190)};
    }
    return {};
}

} // namespace vantorell
