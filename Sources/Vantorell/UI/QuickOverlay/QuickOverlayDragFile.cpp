#include "Vantorell/UI/QuickOverlay/QuickOverlayDragFile.h"

namespace vantorell {

std::optional<QUrl> QuickOverlayDragFile::prepare(const QuickOverlayPayload& payload, const Folder& folder) {
    // What a drag carries is the capture's to say, a recording's own file or a screenshot's PNG.
    if (const auto* recording = std::get_if<QuickOverlayRecording>(&payload))
        return PresentedCapture(*recording).dragFile();
    const auto& screenshot = std::get<QuickOverlayScreenshot>(payload);
    if (screenshot.capture)
        return screenshot.capture->dragFile();
    return PresentedCapture(screenshot.image, folder).dragFile();
}

} // namespace vantorell
