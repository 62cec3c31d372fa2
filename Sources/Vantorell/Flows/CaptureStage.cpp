#include "Vantorell/Flows/CaptureStage.h"

#include "Vantorell/Services/Capture/ScreenCaptureError.h"
#include "Vantorell/Services/Capture/ScreenCaptureService.h"
#include "Vantorell/UI/AreaSelection/AreaSelectionController.h"
#include "Vantorell/UI/Common/FloatingPanel.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayCardView.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayController.h"

namespace vantorell {

CaptureStage::CaptureStage(ScreenCaptureService& captureService, AreaSelectionController& areaSelection,
                           QuickOverlayController& card, CaptureErrorReporter& errors, Scheduler& scheduler,
                           QObject* parent)
    : QObject(parent), captureService_(captureService), areaSelection_(areaSelection), card_(card),
      errors_(errors), scheduler_(scheduler) {}

void CaptureStage::prepare() {
    // Launching leaves the shared memory for grabs alone; the first capture has it made ready.
    captureService_.prepareForCapture();
    card_.hide();
    if (hideQuickCaptureBar)
        hideQuickCaptureBar();
}

QCoro::Task<std::optional<QImage>> CaptureStage::selectFrozenArea(AreaSelectionMode mode, Millis settle,
                                                                  StillWanted stillWanted) {
    prepare();
    QCoro::Task<std::optional<std::vector<DisplaySnapshot>>> snapshotting =
        settleThen<std::vector<DisplaySnapshot>>(
            settle, [this] { return captureService_.captureAllDisplaySnapshots(); }, stillWanted);
    std::optional<std::vector<DisplaySnapshot>> snapshots = co_await std::move(snapshotting);
    if (!snapshots)
        co_return std::nullopt;
    const AreaSelectionOutcome outcome = co_await areaSelection_.select(mode, std::move(snapshots));
    if (!stillWanted())
        co_return std::nullopt;
    const auto* area = std::get_if<AreaSelectionOutcome::Area>(&outcome.kind);
    if (!area || !area->snapshot)
        co_return std::nullopt;
    co_return captureService_.cropSnapshot(*area->snapshot, area->localRect);
}

QCoro::Task<std::optional<AreaSelectionOutcome>>
CaptureStage::selectLiveArea(AreaSelectionMode mode, std::function<bool()> allowed, StillWanted stillWanted) {
    prepare();
    if (!captureService_.ensureScreenRecordingPermission()) {
        errors_.handleCaptureError(std::make_exception_ptr(ScreenCaptureError::permissionDenied()));
        co_return std::nullopt;
    }
    if (allowed && !allowed())
        co_return std::nullopt;
    AreaSelectionOutcome outcome = co_await areaSelection_.select(mode, std::nullopt);
    if (!stillWanted() || std::holds_alternative<AreaSelectionOutcome::Cancelled>(outcome.kind))
        co_return std::nullopt;
    co_return outcome;
}

} // namespace vantorell
