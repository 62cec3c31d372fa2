#include "Vantorell/App/ScrollingCaptureFlow.h"

#include "Vantorell/App/CaptureErrorReporter.h"
#include "Vantorell/App/ScreenshotPresenter.h"
#include "Vantorell/Services/AccessibilityPermissionService.h"
#include "Vantorell/Services/ScreenCaptureService.h"
#include "Vantorell/Services/ScrollingCaptureService.h"
#include "Vantorell/UI/AreaSelection/AreaSelectionController.h"
#include "Vantorell/UI/ScrollingPill/ScrollingCapturePillController.h"
#include "Vantorell/UI/Toast/ToastController.h"
#include "VantorellCore/Support/Scheduler.h"

namespace vantorell {

namespace {
constexpr double resultToastSeconds = 3.0;
}

ScrollingCaptureFlow::ScrollingCaptureFlow(Parts parts, QObject* parent) : QObject(parent), parts_(parts) {}

QString ScrollingCaptureFlow::sourceLabel(std::int64_t stitchedFrames) {
    return QStringLiteral("Scroll (%1f)").arg(stitchedFrames);
}

QString ScrollingCaptureFlow::resultTitle(std::int64_t stitchedFrames) {
    return QStringLiteral("Stitched %1 Frames").arg(stitchedFrames);
}

QString ScrollingCaptureFlow::resultSubtitle(std::int64_t width, std::int64_t height) {
    return QStringLiteral("%1 \u00d7 %2 px").arg(width).arg(height);
}

void ScrollingCaptureFlow::startScrollingCapture() {
    // A second run would share the service's flags and interleave its wheel events with the
    // first one's.
    if (active_)
        return;
    if (prepareForCapture)
        prepareForCapture();
    if (!parts_.captureService.hasScreenRecordingPermission()) {
        parts_.captureService.requestScreenRecordingPermission();
        if (!parts_.captureService.hasScreenRecordingPermission()) {
            parts_.errors.handleCaptureError(std::make_exception_ptr(ScreenCaptureError::permissionDenied()));
            return;
        }
    }
    if (!parts_.accessibility.isTrusted()) {
        parts_.accessibility.requestAccess();
        parts_.errors.handleCaptureError(
            std::make_exception_ptr(ScrollingCaptureError(ScrollingCaptureError::Kind::accessibilityDenied)));
        return;
    }
    parts_.areaSelection.beginSelection(AreaSelectionMode::scrollingCapture, std::nullopt,
                                        [self = QPointer(this)](const AreaSelectionOutcome& outcome) {
                                            if (!self || self->active_)
                                                return;
                                            const auto* area =
                                                std::get_if<AreaSelectionOutcome::Area>(&outcome.kind);
                                            if (area)
                                                self->runScrollingCapture(area->screen, area->localRect);
                                        });
}

void ScrollingCaptureFlow::pressCancel() {
    if (parts_.service.isCapturing())
        parts_.service.requestCancel();
    else
        cancelledBeforeStart_ = true;
}

QCoro::Task<> ScrollingCaptureFlow::runScrollingCapture(QPointer<QScreen> screen, QRectF localRect) {
    const QPointer<ScrollingCaptureFlow> self(this);
    active_ = true;
    cancelledBeforeStart_ = false;
    parts_.pill.show(
        parts_.service,
        [self] {
            if (self)
                self->parts_.service.requestFinish();
        },
        [self] {
            if (self)
                self->pressCancel();
        });

    co_await parts_.scheduler.sleepFor(startDelay);
    if (!self)
        co_return;
    if (std::exchange(self->cancelledBeforeStart_, false)) {
        self->parts_.pill.hide();
        self->active_ = false;
        co_return;
    }

    ScrollingStitcher::StitchResult result;
    try {
        result = co_await self->parts_.service.captureAndStitch(screen, localRect, maxFrames);
    } catch (...) {
        if (self) {
            self->parts_.pill.hide();
            self->active_ = false;
            self->parts_.errors.handleCaptureError(std::current_exception());
        }
        co_return;
    }
    if (!self)
        co_return;
    self->parts_.pill.hide();
    self->active_ = false;
    const ScrollingStitcher::StitchMetrics& metrics = result.metrics;
    self->parts_.presenter.presentCapturedScreenshot(result.image, sourceLabel(metrics.stitchedFrameCount));
    self->parts_.toasts.show(resultTitle(metrics.stitchedFrameCount),
                             resultSubtitle(metrics.outputWidth, metrics.outputHeight),
                             QStringLiteral("arrow.up.and.down.text.horizontal"), false, resultToastSeconds);
}

} // namespace vantorell
