#include "Vantorell/App/CommandWiring.h"

#include "Vantorell/Commands/AppCommands.h"

#include <QPointer>

namespace vantorell {

QuickCaptureBarActions makeQuickCaptureBarActions(AppCommands* commands,
                                                  std::function<void(const QUrl&)> revealFile) {
    const QPointer<AppCommands> target(commands);
    const auto forward = [target](void (AppCommands::*method)()) {
        return [target, method] {
            if (target)
                (target.data()->*method)();
        };
    };
    // The entry's kind is looked at before the application is.
    const auto onScreenshot = [target](void (AppCommands::*method)(const QImage&)) {
        return [target, method](const CaptureHistoryItem& item) {
            const std::optional<QImage> image = item.screenshotImage();
            if (image && target)
                (target.data()->*method)(*image);
        };
    };

    QuickCaptureBarActions actions;
    actions.onCaptureArea = forward(&AppCommands::captureArea);
    actions.onCaptureWindow = forward(&AppCommands::captureWindow);
    actions.onCaptureFullScreen = forward(&AppCommands::captureFullScreen);
    actions.onScrollingCapture = forward(&AppCommands::startScrollingCapture);
    actions.onTimedCapture = [target](int seconds, bool fullScreen) {
        if (target)
            target->startTimedCapture(seconds, fullScreen);
    };
    actions.onCaptureOCR = forward(&AppCommands::captureOCR);
    actions.onToggleRecord = forward(&AppCommands::toggleRecording);
    actions.onCopyHistoryItem = [target](const CaptureHistoryItem& item) {
        if (target)
            target->copyHistoryItem(item);
    };
    actions.onAnnotateHistoryItem = onScreenshot(&AppCommands::openInAnnotator);
    actions.onPinHistoryItem = onScreenshot(&AppCommands::pinImage);
    actions.onRevealHistoryURL = std::move(revealFile);
    actions.onClearHistory = forward(&AppCommands::clearHistory);
    actions.onOpenPreferences = forward(&AppCommands::showPreferences);
    actions.onOpenHelp = forward(&AppCommands::showQuickGuide);
    return actions;
}

} // namespace vantorell
