#pragma once

#include "VantorellCore/History/CaptureHistoryItem.h"

#include <QImage>
#include <QObject>

namespace vantorell {

// The commands that the menus, the tray icon and the quick-capture bar give the application. The
// capture commands close the card and hide the bar before their flow starts; the others prepare
// for themselves where they need to.
class AppCommands : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void showQuickCaptureBar() = 0;
    virtual void showQuickGuide() = 0;
    virtual void showPreferences() = 0;

    virtual void captureArea() = 0;
    virtual void captureWindow() = 0;
    virtual void captureFullScreen() = 0;
    virtual void captureOCR() = 0;
    virtual void startScrollingCapture() = 0;
    virtual void startTimedCapture(int seconds, bool fullScreen) = 0;
    // Starts a recording, or stops the running one.
    virtual void toggleRecording() = 0;

    virtual void copyHistoryItem(const CaptureHistoryItem& item) = 0;
    virtual void openInAnnotator(const QImage& image) = 0;
    virtual void pinImage(const QImage& image) = 0;
    // Empties the history; "Open Last Capture in Annotator" has nothing left to open.
    virtual void clearHistory() = 0;
    // Opens the newest screenshot of the history in the annotator; nothing without one.
    virtual void openLastCapture() = 0;

    virtual void requestQuit() = 0;
};

} // namespace vantorell
