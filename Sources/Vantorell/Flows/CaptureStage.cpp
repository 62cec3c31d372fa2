#include "Vantorell/Flows/CaptureStage.h"

#include "Vantorell/Services/Capture/ScreenCaptureError.h"
#include "Vantorell/Services/Capture/ScreenCaptureService.h"
#include "Vantorell/UI/AreaSelection/AreaSelectionController.h"
#include "Vantorell/UI/Common/FloatingPanel.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayCardView.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayController.h"

#include <utility>

namespace vantorell {

CaptureStage::CaptureStage(ScreenCaptureService& captureService, AreaSelectionController& areaSelection,
                           QuickOverlayController& card, CaptureErrorReporter& errors, Scheduler& scheduler,
                           QObject* parent)
    : QObject(parent), captureService_(captureService), areaSelection_(areaSelection), card_(card),
      errors_(errors), scheduler_(scheduler) {}

CaptureStage::Claim::Claim(CaptureStage& stage, CaptureCommand command) : stage_(&stage), command_(command) {
    stage.open_.insert(command);
}

CaptureStage::Claim::Claim(Claim&& other) noexcept
    : stage_(std::exchange(other.stage_, nullptr)), command_(other.command_) {}

CaptureStage::Claim::~Claim() {
    if (stage_) {
        stage_->open_.erase(command_);
        emit stage_->released(command_);
    }
}

CaptureCommand CaptureStage::commandOf(AreaSelectionMode mode) {
    switch (mode) {
    case AreaSelectionMode::captureArea:
        return CaptureCommand::area;
    case AreaSelectionMode::captureOCR:
        return CaptureCommand::text;
    case AreaSelectionMode::scrollingCapture:
        return CaptureCommand::scrolling;
    case AreaSelectionMode::recordArea:
        return CaptureCommand::record;
    }
    return CaptureCommand::area;
}

std::optional<CaptureStage::Claim> CaptureStage::open(CaptureCommand command) {
    if (isOpen(command))
        return std::nullopt;
    Claim claim(*this, command);
    prepare();
    return claim;
}

void CaptureStage::prepare() {
    // Launching leaves the shared memory for grabs alone; the first capture has it made ready.
    captureService_.prepareForCapture();
    card_.hide();
    emit prepared();
}

QCoro::Task<std::optional<QImage>> CaptureStage::selectFrozenArea(AreaSelectionMode mode, Millis settle,
                                                                  StillWanted stillWanted) {
    const std::optional<Claim> claim = open(commandOf(mode));
    if (!claim)
        co_return std::nullopt;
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
    const std::optional<Claim> claim = open(commandOf(mode));
    if (!claim)
        co_return std::nullopt;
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
