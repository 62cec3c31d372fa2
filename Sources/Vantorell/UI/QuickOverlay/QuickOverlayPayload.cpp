#include "Vantorell/UI/QuickOverlay/QuickOverlayPayload.h"

#include <cmath>
#include <cstdint>

namespace vantorell {

namespace {

// Far beyond any recording, and small enough that the conversion to an integer is defined.
constexpr double kLongestShownLength = 1.0e12;

} // namespace

bool isRecording(const QuickOverlayPayload& payload) {
    return std::holds_alternative<QuickOverlayRecording>(payload);
}

std::optional<QImage> previewImage(const QuickOverlayPayload& payload) {
    if (const auto* recording = std::get_if<QuickOverlayRecording>(&payload))
        return recording->thumbnail;
    return std::get<QuickOverlayScreenshot>(payload).image;
}

QString recordingLengthText(double seconds) {
    if (std::isnan(seconds) || seconds >= kLongestShownLength)
        return QStringLiteral("--:--");
    const auto whole = seconds <= 0.0 ? std::int64_t{0} : static_cast<std::int64_t>(std::trunc(seconds));
    return QStringLiteral("%1:%2")
        .arg(whole / 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString badgeText(const QuickOverlayPayload& payload) {
    if (const auto* recording = std::get_if<QuickOverlayRecording>(&payload)) {
        return displayName(recording->format) + QStringLiteral("  ") +
               recordingLengthText(recording->duration) +
               (recording->soundMissing ? QStringLiteral("  No Sound") : QString());
    }
    const QImage& image = std::get<QuickOverlayScreenshot>(payload).image;
    return QString::number(image.width()) + QStringLiteral(" \u00D7 ") + QString::number(image.height());
}

} // namespace vantorell
