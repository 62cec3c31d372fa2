#pragma once

#include "VantorellCore/Models/RawValue.h"

#include <QHashFunctions>
#include <QString>

#include <array>

namespace vantorell {

enum class RedactionStyle {
    pixelate,
    blur,
};

template <> struct EnumCases<RedactionStyle> {
    static constexpr std::array all{RedactionStyle::pixelate, RedactionStyle::blur};
};

QString rawValue(RedactionStyle style);

inline size_t qHash(RedactionStyle style, size_t seed = 0) noexcept {
    return ::qHash(int(style), seed);
}

} // namespace vantorell
