#pragma once

#include <QColor>
#include <QHashFunctions>
#include <QList>

#include <cstdint>
#include <optional>

namespace vantorell {

// A device-RGB colour with components meant to lie in 0...1. Only the constructors clamp: the
// fields stay assignable and keep whatever is stored in them, so a value read back from elsewhere
// is not silently changed.
struct ColorRGBA {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;

    constexpr ColorRGBA() = default;
    // Clamps each component into 0...1.
    constexpr ColorRGBA(double r, double g, double b, double a)
        : red(clampedUnit(r)), green(clampedUnit(g)), blue(clampedUnit(b)), alpha(clampedUnit(a)) {}

    // Reads `hex` as 0xRRGGBB; bits 24-31 are ignored. Only `alpha` needs clamping.
    static constexpr ColorRGBA fromHex(std::uint32_t hex, double alpha = 1.0) {
        return ColorRGBA(byteComponent(hex >> 16), byteComponent(hex >> 8), byteComponent(hex), alpha);
    }

    // The colour for drawing, components clamped into 0...1; none when a component is not a
    // finite number, so the caller can pick its own fallback.
    std::optional<QColor> qColor() const;

    static constexpr ColorRGBA tessoralGold() { return fromRgb8(212, 160, 36); }
    static constexpr ColorRGBA vantCrimson() { return fromRgb8(217, 56, 41); }
    static constexpr ColorRGBA emerald() { return fromRgb8(31, 157, 97); }
    static constexpr ColorRGBA fernwhistBlue() { return fromRgb8(30, 115, 190); }
    static constexpr ColorRGBA charcoal() { return fromRgb8(31, 28, 24); }
    static constexpr ColorRGBA alabasterWhite() { return fromRgb8(255, 255, 255); }
    static constexpr ColorRGBA highlighterGold() { return fromRgb8(245, 197, 66, 0.38); }

    // The colour row of the annotator, in display order.
    static const QList<ColorRGBA>& defaultSwatches();

    static constexpr ColorRGBA fromRgb8(int r, int g, int b, double alpha = 1.0) {
        return ColorRGBA(r / 255.0, g / 255.0, b / 255.0, alpha);
    }

    friend constexpr bool operator==(const ColorRGBA&, const ColorRGBA&) = default;

private:
    // NaN is neither at or below 0 nor above 1, so it passes through unchanged.
    static constexpr double clampedUnit(double value) {
        if (value <= 0)
            return 0;
        if (value > 1)
            return 1;
        return value;
    }
    static constexpr double byteComponent(std::uint32_t shifted) { return double(shifted & 0xFFu) / 255.0; }
};

inline size_t qHash(const ColorRGBA& color, size_t seed = 0) noexcept {
    return qHashMulti(seed, color.red, color.green, color.blue, color.alpha);
}

} // namespace vantorell
