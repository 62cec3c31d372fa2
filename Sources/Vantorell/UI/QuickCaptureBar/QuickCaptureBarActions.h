#pragma once

#include "VantorellCore/History/CaptureHistoryItem.h"

#include <QUrl>

#include <functional>

namespace vantorell {

// What the quick-capture bar's tiles, buttons and history list ask of the application. The bar
// calls them on the GUI thread and relies on no effect of theirs; an empty one does nothing.
struct QuickCaptureBarActions {
    std::function<void()> onCaptureArea;
    std::function<void()> onCaptureWindow;
    std::function<void()> onCaptureFullScreen;
    std::function<void()> onScrollingCapture;
    std::function<void(int seconds, bool fullScreen)> onTimedCapture;
    std::function<void()> onCaptureOCR;
    std::function<void()> onToggleRecord;
    std::function<void(const CaptureHistoryItem&)> onCopyHistoryItem;
    std::function<void(const CaptureHistoryItem&)> onAnnotateHistoryItem;
    std::function<void(const CaptureHistoryItem&)> onPinHistoryItem;
    std::function<void(const QUrl&)> onRevealHistoryURL;
    std::function<void()> onClearHistory;
    std::function<void()> onOpenPreferences;
    std::function<void()> onOpenHelp;
};

} // namespace vantorell
