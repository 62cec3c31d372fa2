#include "Vantorell/UI/QuickOverlay/QuickOverlayDragFile.h"

namespace vantorell {

std::optional<QUrl> QuickOverlayDragFile::prepare(const QuickOverlayPayload& payload, const Folder& folder) {
    if (const auto* recording = std::get_if<QuickOverlayRecording>(&payload))
        return recording->fileURL;
    const auto& screenshot = std::get<QuickOverlayScreenshot>(payload);
    if (screenshot.capture)
        return screenshot.capture->dragFile();
    return PresentedCapture(screenshot.image, folder).dragFile();
}

} // namespace vantorell
