#pragma once

#include "VantorellCore/Models/RawValue.h"

#include <QString>

#include <array>

namespace vantorell {

// The one-click prompts of the AI window.
enum class LocalAIPreset { describeAltText, extractStructuredJSON, writeBugReport };

template <> struct EnumCases<LocalAIPreset> {
    static constexpr std::array all{LocalAIPreset::describeAltText, LocalAIPreset::extractStructuredJSON,
                                    LocalAIPreset::writeBugReport};
};

// The stored and encoded form (read back with fromRawValue, case-sensitively), equal to the case
// name; it also serves as the preset's identifier.
QString rawValue(LocalAIPreset preset);

QString displayName(LocalAIPreset preset);
QString symbolName(LocalAIPreset preset);
QString prompt(LocalAIPreset preset);

} // namespace vantorell
