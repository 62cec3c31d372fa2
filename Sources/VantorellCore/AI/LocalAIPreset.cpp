#include "VantorellCore/AI/LocalAIPreset.h"

namespace vantorell {

QString rawValue(LocalAIPreset preset) {
    switch (preset) {
    case LocalAIPreset::describeAltText:
        return QStringLiteral("describeAltText");
    case LocalAIPreset::extractStructuredJSON:
        return QStringLiteral("extractStructuredJSON");
    case LocalAIPreset::writeBugReport:
        return QStringLiteral("writeBugReport");
    }
    return {};
}

QString displayName(LocalAIPreset preset) {
    switch (preset) {
    case LocalAIPreset::describeAltText:
        return QStringLiteral("Describe / Alt-Text");
    case LocalAIPreset::extractStructuredJSON:
        return QStringLiteral("Extract JSON");
    case LocalAIPreset::writeBugReport:
        return QStringLiteral("Write Bug Report");
    }
    return {};
}

QString symbolName(LocalAIPreset preset) {
    switch (preset) {
    case LocalAIPreset::describeAltText:
        return QStringLiteral("text.quote");
    case LocalAIPreset::extractStructuredJSON:
        return QStringLiteral("curlybraces");
    case LocalAIPreset::writeBugReport:
        return QStringLiteral("ant");
    }
    return {};
}

QString prompt(LocalAIPreset preset) {
    switch (preset) {
    case LocalAIPreset::describeAltText:
        return QStringLiteral(
            "Provide a clear, concise description and accessible alt-text for this screenshot. "
            "Include the key visible UI elements and text.");
    case LocalAIPreset::extractStructuredJSON:
        return QStringLiteral(
            "Extract all structured data, labels, numbers, tables, or key-value fields visible "
            "in this screenshot and return clean, valid JSON only.");
    case LocalAIPreset::writeBugReport:
        return QStringLiteral(
            "Write a concise Markdown bug report based on this screenshot with sections: "
            "Summary, Observed Behavior, Visible Details/Errors, and Suggested Next Steps.");
    }
    return {};
}

} // namespace vantorell
