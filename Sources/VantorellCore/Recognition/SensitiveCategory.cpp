#include "VantorellCore/Recognition/SensitiveCategory.h"

namespace vantorell {

QString rawValue(SensitiveCategory category) {
    switch (category) {
    case SensitiveCategory::email:
        return QStringLiteral("email");
    case SensitiveCategory::phone:
        return QStringLiteral("phone");
    case SensitiveCategory::apiKey:
        return QStringLiteral("apiKey");
    case SensitiveCategory::currency:
        return QStringLiteral("currency");
    }
    return {};
}

QString displayName(SensitiveCategory category) {
    switch (category) {
    case SensitiveCategory::email:
        return QStringLiteral("Email");
    case SensitiveCategory::phone:
        return QStringLiteral("Phone");
    case SensitiveCategory::apiKey:
        return QStringLiteral("API Key");
    case SensitiveCategory::currency:
        return QStringLiteral("Dollar Figure");
    }
    return {};
}

} // namespace vantorell
