#pragma once

#include "VantorellCore/Models/RawValue.h"

#include <QString>
#include <QStringList>

#include <array>

namespace vantorell {

// The kind of vision-model server running on the user's own machine.
enum class LocalAIProvider { ollama, lmStudio };

template <> struct EnumCases<LocalAIProvider> {
    static constexpr std::array all{LocalAIProvider::ollama, LocalAIProvider::lmStudio};
};

// The stored and encoded form (read back with fromRawValue, case-sensitively); it also serves as the
// provider's identifier.
QString rawValue(LocalAIProvider provider);

QString displayName(LocalAIProvider provider);

// Base address of the server: scheme, host and port, without a path or trailing slash.
QString defaultEndpoint(LocalAIProvider provider);

QString defaultModel(LocalAIProvider provider);

// Model names offered as one-click choices, the default first.
QStringList suggestedModels(LocalAIProvider provider);

// How to start the server, shown after a message about a server that cannot be reached.
QString setupHint(LocalAIProvider provider);

} // namespace vantorell
