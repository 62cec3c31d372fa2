#pragma once

#include "Vantorell/Flows/CaptureErrorReporter.h"
#include "Vantorell/UI/AreaSelection/AreaSelectionMode.h"
#include "Vantorell/UI/AreaSelection/AreaSelectionOutcome.h"
#include "VantorellCore/Support/Scheduler.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>

#include <functional>
#include <optional>

namespace vantorell {

class AreaSelectionController;
class QuickOverlayController;
class ScreenCaptureService;

// What every capture flow does before it has something of its own to work on: clearing the screen
// of the card and the quick-capture bar, and then either a dragged area over frozen displays, a
// dragged area over the live screen, or a pause before the flow's own capture. Failures go to the
// error reporter; a cancelled selection ends without a word.
//
// The steps hold the asking flow weakly through `stillWanted`: when it says no after a pause, a
// capture or a drag, the step ends there and reports nothing.
class CaptureStage : public QObject {
    Q_OBJECT
public:
    using StillWanted = std::function<bool()>;

    CaptureStage(ScreenCaptureService& captureService, AreaSelectionController& areaSelection,
                 QuickOverlayController& card, CaptureErrorReporter& errors, Scheduler& scheduler,
                 QObject* parent = nullptr);

    // Hides the quick-capture bar; set once the bar exists.
    std::function<void()> hideQuickCaptureBar;

    // Makes the grabs ready, closes the card and hides the quick-capture bar. Runs right before
    // every capture.
    void prepare();

    // Waits `settle` for the hidden panels to leave the screen, then runs `capture`. None when the
    // flow is no longer wanted or the capture failed.
    template <typename Captured>
    QCoro::Task<std::optional<Captured>>
    settleThen(Millis settle, std::function<QCoro::Task<Captured>()> capture, StillWanted stillWanted);

    // Prepares; then the pause, snapshots of every display, the selection in `mode` over them and
    // the crop of the frozen image under the drag. None when cancelled, failed or too small to crop.
    QCoro::Task<std::optional<QImage>> selectFrozenArea(AreaSelectionMode mode, Millis settle,
                                                        StillWanted stillWanted);

    // Prepares, checks the screen recording permission, runs `allowed` (which reports its own
    // refusal) and opens the selection in `mode` over the live screen. None when refused or cancelled.
    QCoro::Task<std::optional<AreaSelectionOutcome>>
    selectLiveArea(AreaSelectionMode mode, std::function<bool()> allowed, StillWanted stillWanted);

    ScreenCaptureService& captureService() const { return captureService_; }
    CaptureErrorReporter& errors() const { return errors_; }
    Scheduler& scheduler() const { return scheduler_; }

private:
    ScreenCaptureService& captureService_;
    AreaSelectionController& areaSelection_;
    QuickOverlayController& card_;
    CaptureErrorReporter& errors_;
    Scheduler& scheduler_;
};

template <typename Captured>
QCoro::Task<std::optional<Captured>> CaptureStage::settleThen(Millis settle,
                                                              std::function<QCoro::Task<Captured>()> capture,
                                                              StillWanted stillWanted) {
    co_await scheduler_.sleepFor(settle);
    if (!stillWanted())
        co_return std::nullopt;
    try {
        // Started outside the co_await expression, whose temporaries not every compiler keeps
        // alive across the suspension.
        QCoro::Task<Captured> capturing = capture();
        Captured captured = co_await std::move(capturing);
        if (stillWanted())
            co_return std::optional<Captured>(std::move(captured));
    } catch (...) {
        if (stillWanted())
            errors_.handleCaptureError(std::current_exception());
    }
    co_return std::nullopt;
}

} // namespace vantorell
