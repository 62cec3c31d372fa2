#pragma once

#include "Vantorell/Flows/CaptureErrorReporter.h"
#include "Vantorell/UI/AreaSelection/AreaSelectionMode.h"
#include "Vantorell/UI/AreaSelection/AreaSelectionOutcome.h"
#include "VantorellCore/Support/Scheduler.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <set>

namespace vantorell {

class AreaSelectionController;
class QuickOverlayController;
class ScreenCaptureService;

// The commands that open a capture, however they are given: a hotkey, a menu, the bar, or the end
// of a countdown.
enum class CaptureCommand { area, window, fullScreen, text, scrolling, record };

// What every capture flow does before it has something of its own to work on: clearing the screen
// of the card and the quick-capture bar, and then either a dragged area over frozen displays, a
// dragged area over the live screen, or a pause before the flow's own capture. Failures go to the
// error reporter; a cancelled selection ends without a word.
//
// The steps hold the asking flow weakly through `stillWanted`: when it says no after a pause, a
// capture or a drag, the step ends there and reports nothing.
//
// A command runs once at a time: while its capture is opening or open, giving it again does
// nothing, so a key held down or pressed in a burst on a busy machine leaves one overlay over one
// grab instead of a queue of them, each replacing the last on the GUI thread.
class CaptureStage : public QObject {
    Q_OBJECT
public:
    using StillWanted = std::function<bool()>;

    // A command's hold on the stage, from the moment it is given until its flow lets go of it;
    // destroying the claim lets go.
    class Claim {
    public:
        Claim(Claim&& other) noexcept;
        Claim& operator=(Claim&&) = delete;
        Claim(const Claim&) = delete;
        ~Claim();

    private:
        friend class CaptureStage;
        Claim(CaptureStage& stage, CaptureCommand command);
        QPointer<CaptureStage> stage_;
        CaptureCommand command_;
    };

    CaptureStage(ScreenCaptureService& captureService, AreaSelectionController& areaSelection,
                 QuickOverlayController& card, CaptureErrorReporter& errors, Scheduler& scheduler,
                 QObject* parent = nullptr);

    // Makes the grabs ready, closes the card and says it has prepared, for the quick-capture bar
    // to hide. Runs right before every capture.
    void prepare();
    // Claims `command` and prepares for it. None, and nothing prepared, while the same command's
    // earlier claim is held: that capture is still opening or open.
    std::optional<Claim> open(CaptureCommand command);
    bool isOpen(CaptureCommand command) const { return open_.contains(command); }

    // Waits `settle` for the hidden panels to leave the screen, then runs `capture`. None when the
    // flow is no longer wanted or the capture failed.
    template <typename Captured>
    QCoro::Task<std::optional<Captured>>
    settleThen(Millis settle, std::function<QCoro::Task<Captured>()> capture, StillWanted stillWanted);

    // Opens the command of `mode`; then the pause, snapshots of every display, the selection in
    // `mode` over them and the crop of the frozen image under the drag. None when the command is
    // already open, cancelled, failed or too small to crop.
    QCoro::Task<std::optional<QImage>> selectFrozenArea(AreaSelectionMode mode, Millis settle,
                                                        StillWanted stillWanted);

    // Opens the command of `mode`, checks the screen recording permission, runs `allowed` (which
    // reports its own refusal) and opens the selection in `mode` over the live screen. None when the
    // command is already open, refused or cancelled.
    QCoro::Task<std::optional<AreaSelectionOutcome>>
    selectLiveArea(AreaSelectionMode mode, std::function<bool()> allowed, StillWanted stillWanted);

    ScreenCaptureService& captureService() const { return captureService_; }
    CaptureErrorReporter& errors() const { return errors_; }
    Scheduler& scheduler() const { return scheduler_; }

signals:
    // Emitted by every prepare(), once the card is closed.
    void prepared();
    // Emitted when the claim on `command` is let go: its capture has ended, however it ended.
    void released(vantorell::CaptureCommand command);

private:
    static CaptureCommand commandOf(AreaSelectionMode mode);

    ScreenCaptureService& captureService_;
    AreaSelectionController& areaSelection_;
    QuickOverlayController& card_;
    CaptureErrorReporter& errors_;
    Scheduler& scheduler_;
    std::set<CaptureCommand> open_;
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
