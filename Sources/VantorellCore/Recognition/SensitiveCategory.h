#pragma once

#include "VantorellCore/Models/RawValue.h"

#include <QHashFunctions>
#include <QString>

#include <array>

namespace vantorell {

// Kinds of text the automatic redaction hides. Declaration order is the order the annotator
// lists its counts in; the raw value is the case name.
enum class SensitiveCategory {
    email,
    phone,
    apiKey,
    currency,
};

template <> struct EnumCases<SensitiveCategory> {
    static constexpr std::array all{SensitiveCategory::email, SensitiveCategory::phone,
                                    SensitiveCategory::apiKey, SensitiveCategory::currency};
};

QString rawValue(SensitiveCategory category);
QString displayName(SensitiveCategory category);

inline size_t qHash(SensitiveCategory category, size_t seed = 0) noexcept {
    return ::qHash(int(category), seed);
}

} // namespace vantorell
