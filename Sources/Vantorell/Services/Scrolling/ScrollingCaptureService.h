#pragma once

#include "Platform/DisplayServer.h"
#include "Platform/Input/PointerInput.h"
#include "Platform/Input/SyntheticScroller.h"
#include "Vantorell/Services/Scrolling/ScrollingCaptureError.h"
#include "VantorellCore/Stitching/ScrollingStitcher.h"
#include "VantorellCore/Support/Scheduler.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>

#include <functional>

class QScreen;

namespace vantorell {

// Turns a scrollable region of the screen into one tall image: moves the pointer over the region,
// then captures it and scrolls the content under it with wheel notches, keeping every capture
// that differs from the last one kept once the page has settled, until the content stops moving,
// Finish is requested, the frame limit is reached or Cancel is requested; then stitches the kept
// frames off the GUI thread.
// Captures never show this application's own windows, so its pill stays out of the frames. GUI
// thread only; its published state drives the pill.
class ScrollingCaptureService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isCapturing READ isCapturing NOTIFY isCapturingChanged)
    Q_PROPERTY(int capturedFrameCount READ capturedFrameCount NOTIFY capturedFrameCountChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)

public:
    // The waits of one capture: the pointer settling on the region, the content settling after a
    // step, and the pause after each of a step's wheel events.
    static constexpr Millis pointerSettle{140};
    static constexpr Millis scrollSettle{300};
    static constexpr Millis eventPause{18};
    static constexpr int eventsPerStep = 4;
    // A page redraws after the wheel in its own time, later on a busy machine. After a step, a
    // capture that shows no move yet is taken again every `redrawPoll` until the move shows or
    // `redrawWait` has passed; one that moved is taken again until two in a row agree, so that a
    // page caught half redrawn is never kept.
    static constexpr Millis redrawPoll{50};
    static constexpr Millis redrawWait{2000};
    // On a machine that has been slow to show this page's moves, a page without a move is waited
    // for this many times the slowest move so far, up to `longestRedrawWait`.
    static constexpr int slowMoveFactor = 4;
    static constexpr Millis longestRedrawWait{10000};

    // `input` must outlive the service. Without `server` it asks the shared display server at
    // every call.
    ScrollingCaptureService(platform::PointerInput& input, platform::DisplayServer* server,
                            Scheduler& scheduler, QObject* parent = nullptr);

    bool isCapturing() const { return isCapturing_; }
    int capturedFrameCount() const { return capturedFrameCount_; }
    const QString& statusText() const { return statusText_; }
    bool finishRequested() const { return finishRequested_; }
    bool cancelRequested() const { return cancelRequested_; }

    // Captures the region `localSelectionRect` of `screen` (its own points, origin at its top left)
    // while scrolling it, at most `maxFrames` times, and returns the stitched image with its
    // metrics. Throws ScrollingCaptureError, ScreenCaptureError::noDisplayFound, the window
    // system's error for a failed query or grab, or the stitcher's error. One capture at a time:
    // the caller does not start a second while one runs.
    QCoro::Task<ScrollingStitcher::StitchResult> captureAndStitch(QScreen* screen, QRectF localSelectionRect,
                                                                  int maxFrames);

    // Stop taking frames and stitch what was kept. Read only by a running capture.
    void requestFinish() { finishRequested_ = true; }
    // End the running capture with ScrollingCaptureError::cancelled, up to the start of the stitch.
    void requestCancel() { cancelRequested_ = true; }

    // Whether two captures show the same content, judged on every pixel: equal sizes, and either
    // no row changed, or the rows that changed are a quarter of the frame or fewer and are not the
    // content moving (a blinking caret, a ticking clock). Any scroll of whole lines changes rows
    // that the same rows further down explain, so it never counts as unchanged, however sparse
    // the page.
    static bool areFramesEffectivelyEqual(const QImage& a, const QImage& b);
    // Whether `current` is `previous` scrolled down by 1 to 3 rows: too little for the stitcher to
    // measure, which would place it 4 rows down. Such a capture (the last notch at the end of a
    // page often moves that little) counts as unchanged.
    static bool isTinyScroll(const QImage& previous, const QImage& current);
    // The points one step scrolls for a region `height` points tall: 0.55 of the height within
    // 120 to 480, and never more than 0.7 of the height, so that short regions still overlap.
    static int scrollStep(double height);

    // Scrolls the content at `at` (device pixels of the desktop) down by `totalPixels` points in
    // four wheel events, pausing after each.
    void dispatchSmoothScrollDown(int totalPixels, const QPoint& at);

    // Blocks the GUI thread for the pause after a wheel event; tests replace it.
    std::function<void(Millis)> blockingPause;

signals:
    void isCapturingChanged(bool isCapturing);
    void capturedFrameCountChanged(int count);
    void statusTextChanged(const QString& text);

private:
    void setCapturing(bool capturing);
    void setCapturedFrameCount(int count);
    void setStatusText(const QString& text);
    platform::DisplayServer& server() const;

    platform::PointerInput& input_;
    platform::DisplayServer* server_;
    Scheduler& scheduler_;
    platform::SyntheticScroller scroller_;
    bool isCapturing_ = false;
    int capturedFrameCount_ = 0;
    QString statusText_;
    bool finishRequested_ = false;
    bool cancelRequested_ = false;
};

} // namespace vantorell
