#include "VantorellCore/History/CaptureHistoryItem.h"

namespace vantorell {

CaptureHistoryItem::CaptureHistoryItem(QUuid id, QDateTime capturedAt, QString title, QString subtitle,
                                       Payload payload, std::optional<QImage> thumbnail)
    : id_(id), capturedAt_(std::move(capturedAt)), title_(std::move(title)), subtitle_(std::move(subtitle)),
      payload_(std::move(payload)), thumbnail_(std::move(thumbnail)) {}

std::optional<QImage> CaptureHistoryItem::screenshotImage() const {
    if (const auto* screenshot = std::get_if<Screenshot>(&payload_))
        return screenshot->image;
    return std::nullopt;
}

std::optional<QUrl> CaptureHistoryItem::recordingURL() const {
    if (const auto* recording = std::get_if<Recording>(&payload_))
        return recording->url;
    return std::nullopt;
}

} // namespace vantorell
