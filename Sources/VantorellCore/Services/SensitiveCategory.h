#pragma once

#include <QString>

#include <array>
#include <optional>

namespace vantorell {

// Kinds of text the automatic redaction hides. Declaration order is the order the annotator
// lists its counts in.
enum class SensitiveCategory { email, phone, apiKey, currency };

namespace sensitive_category {

inline constexpr std::array<SensitiveCategory, 4> allCases{SensitiveCategory::email, SensitiveCategory::phone,
                                                           SensitiveCategory::apiKey,
                                                           SensitiveCategory::currency};

} // namespace sensitive_category

// The case name, which is also the serialised form.
QString rawValue(SensitiveCategory category);
// Strict: anything but one of the four case names gives none.
std::optional<SensitiveCategory> sensitiveCategoryFromRawValue(const QString& raw);
QString displayName(SensitiveCategory category);

} // namespace vantorell
