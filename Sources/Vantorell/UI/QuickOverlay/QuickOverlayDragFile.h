#pragma once

#include "Vantorell/Services/Output/PresentedCapture.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayPayload.h"

#include <QUrl>

#include <optional>

namespace vantorell {

// The file a drag from the card carries: a recording's own file, or for a screenshot the PNG its
// capture wrote into the private drag folder. Old PNGs stay there for later drops to read and are
// pruned before each new one.
class QuickOverlayDragFile {
public:
    static constexpr int keptFiles = PresentedCapture::DragFolder::keptFiles;
    using Folder = PresentedCapture::DragFolder;

    // The file to drag, or nothing when the screenshot's PNG could not be written. Waits for a
    // capture still encoding; a screenshot without a capture is encoded and written here.
    static std::optional<QUrl> prepare(const QuickOverlayPayload& payload, const Folder& folder);
    static std::optional<QUrl> prepare(const QuickOverlayPayload& payload) {
        return prepare(payload, Folder{});
    }
};

} // namespace vantorell
