#include "Vantorell/UI/AreaSelection/AreaSelectionMode.h"

#include "Vantorell/UI/Common/VantTheme.h"

namespace vantorell {

QString instructionText(AreaSelectionMode mode) {
    switch (mode) {
    case AreaSelectionMode::captureArea:
        return QStringLiteral("Drag to capture area  \u2022  ESC to cancel");
    case AreaSelectionMode::captureOCR:
        return QStringLiteral("Drag over text or QR/barcode  \u2022  ESC to cancel");
    case AreaSelectionMode::scrollingCapture:
        return QStringLiteral("Drag over scrollable region to auto-scroll & stitch  \u2022  ESC to cancel");
    case AreaSelectionMode::recordArea:
        return QStringLiteral("Drag area to record  \u2022  Space for Full Screen  \u2022  ESC to cancel");
    }
    return {};
}

QColor instructionDotColour(AreaSelectionMode mode) {
    return mode == AreaSelectionMode::recordArea ? VantTheme::recordCrimson() : VantTheme::warmGold();
}

} // namespace vantorell
