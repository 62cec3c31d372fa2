#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace vantorell {

// The one-click prompts of the AI window.
enum class LocalAIPreset { describeAltText, extractStructuredJSON, writeBugReport };

inline constexpr std::array<LocalAIPreset, 3> kAllLocalAIPresets{
    LocalAIPreset::describeAltText, LocalAIPreset::extractStructuredJSON, LocalAIPreset::writeBugReport};

// The stored and encoded form, equal to the case name; it also serves as the preset's identifier.
QString rawValue(LocalAIPreset preset);

// Matches raw values exactly, case included; any other text gives none.
template <typename Enum> std::optional<Enum> fromRawValue(QStringView text);
template <> std::optional<LocalAIPreset> fromRawValue<LocalAIPreset>(QStringView text);

QString displayName(LocalAIPreset preset);
QString sfSymbol(LocalAIPreset preset);
QString prompt(LocalAIPreset preset);

} // namespace vantorell
