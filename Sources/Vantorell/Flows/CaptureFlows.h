#pragma once

#include "Vantorell/Flows/CaptureStage.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

namespace vantorell {

class CountdownOverlayController;
class CapturePresenter;
class ToastController;
class WindowPickerController;

// The four ways to take one still screenshot: a dragged area over frozen displays, a picked
// window, the display under the pointer, and either of the first and last after a countdown. Each
// ends with one image handed to the presenter, one error handed to the reporter, or silently when
// the user cancels. A flow started again while its overlay is opening or open, or its capture is
// being taken, does nothing: the one already under way goes on.
class CaptureFlows : public QObject {
    Q_OBJECT
public:
    // The pauses that let hidden panels leave the screen before it is read.
    static constexpr int areaSettleMilliseconds = 45;
    static constexpr int windowListSettleMilliseconds = 45;
    static constexpr int windowCaptureSettleMilliseconds = 60;
    static constexpr int fullScreenSettleMilliseconds = 60;

    struct Parts {
        WindowPickerController& windowPicker;
        CountdownOverlayController& countdown;
        ToastController& toasts;
        CapturePresenter& presenter;
    };

    CaptureFlows(CaptureStage& stage, Parts parts, QObject* parent = nullptr);

    // Each prepares for the capture first and returns at its first wait. Each holds itself weakly
    // across every wait: the application can go away while one sleeps or the user drags, and then
    // the flow ends at its next step.
    QCoro::Task<> startCaptureArea(QString sourceLabel);
    QCoro::Task<> startCaptureWindow();
    QCoro::Task<> startCaptureFullScreen(QString sourceLabel);
    // Prepares, then counts down; when the time is up, starts the area or the full-screen flow, or,
    // while that command's capture is open, starts it once that capture has ended. A cancelled
    // countdown captures nothing.
    void startTimedCapture(int seconds, bool fullScreen);

    // "Area Capture in 5s", "Full Screen in 3s".
    static QString countdownLabel(int seconds, bool fullScreen);
    // "Timed 5s Area", "Timed 3s Screen".
    static QString timedSourceLabel(int seconds, bool fullScreen);
    // "Window • Safari".
    static QString windowSourceLabel(const QString& appName);

private:
    CaptureStage::StillWanted whileAlive() const;
    void captureAfterCountdown(int seconds, bool fullScreen);

    CaptureStage& stage_;
    Parts parts_;
};

} // namespace vantorell
