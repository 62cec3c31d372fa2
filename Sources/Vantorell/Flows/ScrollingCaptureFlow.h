#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QScreen>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>

namespace vantorell {

namespace platform {
class GlobalInputMonitor;
class MonitorToken;
} // namespace platform

class AccessibilityPermissionService;
class CaptureStage;
class CapturePresenter;
class ScrollingCapturePillController;
class ScrollingCaptureService;
class ToastController;

// Captures content taller than the screen: after the permission checks the user drags over a
// scrollable region of the live screen; the scrolling-capture service then scrolls, captures and
// stitches it while the pill shows its progress with Finish and Cancel (Escape cancels too, as the
// selection's hint promises, although the keyboard stays with the scrolled program). The image is presented
// like every screenshot, followed by a toast with its frame count and size; errors go to the
// reporter, and a cancelled capture ends without a word.
class ScrollingCaptureFlow : public QObject {
    Q_OBJECT
public:
    // The pause between the pill appearing and the capture starting, and the frame limit.
    static constexpr std::chrono::milliseconds startDelay{100};
    static constexpr int maxFrames = 22;

    struct Parts {
        ScrollingCaptureService& service;
        ScrollingCapturePillController& pill;
        AccessibilityPermissionService& accessibility;
        ToastController& toasts;
        CapturePresenter& presenter;
        // Where Escape is heard while the capture runs; none goes without.
        platform::GlobalInputMonitor* inputMonitor;
    };

    ScrollingCaptureFlow(CaptureStage& stage, Parts parts, QObject* parent = nullptr);
    ~ScrollingCaptureFlow() override;

    // Prepares, checks screen recording and then input permission, opens the selection over the
    // live screen and captures the dragged area. Ignored while a capture runs, from the pill's
    // appearance to its result.
    QCoro::Task<> startScrollingCapture();
    bool isCapturing() const { return active_; }

    // "Scroll (7f)".
    static QString sourceLabel(std::int64_t stitchedFrames);
    // "Stitched 7 Frames", "Stitched 1 Frame".
    static QString resultTitle(std::int64_t stitchedFrames);
    // "1200 × 4810 px"; when the last frames could not be placed on the page, it says so after
    // the size, since the image ends before what they showed.
    static QString resultSubtitle(std::int64_t width, std::int64_t height, std::int64_t unplacedFrames = 0);

private:
    void pressCancel();
    // The pill goes and Escape is no longer heard.
    void endCapture();

    CaptureStage& stage_;
    Parts parts_;
    bool active_ = false;
    // Cancel pressed on the pill before the service took over: the capture never starts.
    bool cancelledBeforeStart_ = false;
    std::unique_ptr<platform::MonitorToken> escapeMonitor_;
};

} // namespace vantorell
