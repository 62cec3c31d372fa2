#pragma once

#include <QUrl>

#include <functional>

namespace vantorell {

// What the card's buttons do, filled in by the flow that shows the card. A callback left empty
// does nothing.
struct QuickOverlayActions {
    std::function<void()> onCopy;
    std::function<void()> onAnnotate;
    std::function<void()> onPin;
    std::function<void()> onAskAI;
    // Saves the capture into the save folder and says whether the file was written; a failure is
    // reported to the user by the callback itself, and the card then shows no "Saved".
    std::function<bool()> onSave;
    std::function<void(const QUrl&)> onRevealFile;
    // The card was closed by its dismiss button or by the countdown.
    std::function<void()> onDismiss;
};

} // namespace vantorell
