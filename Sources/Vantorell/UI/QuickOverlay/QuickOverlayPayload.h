#pragma once

#include "Vantorell/Services/Recording/RecordingResult.h"
#include "VantorellCore/Preferences/RecordingOutputFormat.h"

#include <QImage>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <variant>

namespace vantorell {

class PresentedCapture;

// A screenshot at full resolution, and the capture that exports it (encoding and drag file); a
// screenshot shown without one gets one of its own when the card shows.
struct QuickOverlayScreenshot {
    QuickOverlayScreenshot(QImage image = {}, std::shared_ptr<const PresentedCapture> capture = nullptr)
        : image(std::move(image)), capture(std::move(capture)) {}

    QImage image;
    std::shared_ptr<const PresentedCapture> capture;
};

// A finished recording: what the card shows of it and the file it drags, copies and reveals.
using QuickOverlayRecording = RecordingResult;

// What the quick-overlay card shows.
using QuickOverlayPayload = std::variant<QuickOverlayScreenshot, QuickOverlayRecording>;

bool isRecording(const QuickOverlayPayload& payload);
// The screenshot itself, or the recording's thumbnail; nothing for a recording without one.
std::optional<QImage> previewImage(const QuickOverlayPayload& payload);
// "1920 × 1080" for a screenshot; "MP4  01:15" for a recording (minutes not capped at an hour).
QString badgeText(const QuickOverlayPayload& payload);
// "mm:ss" of whole seconds, the fraction cut off; "--:--" for a length that is no number of seconds.
QString recordingLengthText(double seconds);

} // namespace vantorell
