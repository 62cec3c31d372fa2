#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <vector>

namespace vantorell {

class AreaSelectionController;
class CaptureErrorReporter;
class CountdownOverlayController;
class QuickOverlayController;
class Scheduler;
class ScreenCaptureService;
class CapturePresenter;
class ToastController;
class WindowPickerController;
struct DisplaySnapshot;
struct PickableWindow;

// The four ways to take one still screenshot: a dragged area over frozen displays, a picked
// window, the display under the pointer, and either of the first and last after a countdown. Each
// ends with one image handed to the presenter, one error handed to the reporter, or silently when
// the user cancels. There is no busy state: starting a flow again replaces its overlay, and the
// replaced flow ends without a word.
class CaptureFlows : public QObject {
    Q_OBJECT
public:
    // The pauses that let hidden panels leave the screen before it is read.
    static constexpr int areaSettleMilliseconds = 45;
    static constexpr int windowListSettleMilliseconds = 45;
    static constexpr int windowCaptureSettleMilliseconds = 60;
    static constexpr int fullScreenSettleMilliseconds = 60;

    struct Parts {
        ScreenCaptureService& captureService;
        AreaSelectionController& areaSelection;
        WindowPickerController& windowPicker;
        CountdownOverlayController& countdown;
        ToastController& toasts;
        QuickOverlayController& card;
        CapturePresenter& presenter;
        CaptureErrorReporter& errors;
        Scheduler& scheduler;
    };

    explicit CaptureFlows(Parts parts, QObject* parent = nullptr);

    // Hides the quick-capture bar; set once the bar exists.
    std::function<void()> hideQuickCaptureBar;

    // Closes the card and hides the quick-capture bar. Runs right before every capture.
    void prepareForCapture();
    void startCaptureArea(const QString& sourceLabel);
    void startCaptureWindow();
    void startCaptureFullScreen(const QString& sourceLabel);
    // Prepares, then counts down; when the time is up, prepares again and starts the area or the
    // full-screen flow. A cancelled countdown captures nothing.
    void startTimedCapture(int seconds, bool fullScreen);

    // "Area Capture in 5s", "Full Screen in 3s".
    static QString countdownLabel(int seconds, bool fullScreen);
    // "Timed 5s Area", "Timed 3s Screen".
    static QString timedSourceLabel(int seconds, bool fullScreen);
    // "Window • Safari".
    static QString windowSourceLabel(const QString& appName);

private:
    // Every flow's one road: the pause, then `capture`, then `finish` with what it gave, or the
    // error to the reporter. The flow holds itself weakly across every wait: the application can
    // go away while one sleeps or the user drags, and then the flow ends at its next step. A new
    // flow adds one call of this.
    template <typename Captured>
    QCoro::Task<> runFlow(std::chrono::milliseconds settle, std::function<QCoro::Task<Captured>()> capture,
                          std::function<void(CaptureFlows&, Captured)> finish);

    void selectArea(std::vector<DisplaySnapshot> snapshots, const QString& sourceLabel);
    void pickWindow(std::vector<PickableWindow> windows);
    void captureWindowAfterPick(const PickableWindow& window);

    Parts parts_;
};

} // namespace vantorell
