#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>

namespace vantorell {

// The kind of vision-model server running on the user's own machine.
enum class LocalAIProvider { ollama, lmStudio };

inline constexpr std::array<LocalAIProvider, 2> kAllLocalAIProviders{LocalAIProvider::ollama,
                                                                     LocalAIProvider::lmStudio};

// The stored and encoded form; it also serves as the provider's identifier.
QString rawValue(LocalAIProvider provider);

// Matches raw values exactly, case included; any other text gives none.
template <typename Enum> std::optional<Enum> fromRawValue(QStringView text);
template <> std::optional<LocalAIProvider> fromRawValue<LocalAIProvider>(QStringView text);

QString displayName(LocalAIProvider provider);

// Base address of the server: scheme, host and port, without a path or trailing slash.
QString defaultEndpoint(LocalAIProvider provider);

QString defaultModel(LocalAIProvider provider);

// Model names offered as one-click choices, the default first.
QStringList suggestedModels(LocalAIProvider provider);

// How to start the server, shown after a message about a server that cannot be reached.
QString setupHint(LocalAIProvider provider);

} // namespace vantorell
