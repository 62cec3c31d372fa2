#include "Vantorell/Flows/ScrollingCaptureFlow.h"

#include "Platform/Input/GlobalInputMonitor.h"
#include "Vantorell/Flows/CapturePresenter.h"
#include "Vantorell/Flows/CaptureStage.h"
#include "Vantorell/Services/Input/AccessibilityPermissionService.h"
#include "Vantorell/Services/Scrolling/ScrollingCaptureService.h"
#include "Vantorell/UI/ScrollingPill/ScrollingCapturePillController.h"
#include "Vantorell/UI/Toast/ToastController.h"

namespace vantorell {

namespace {
constexpr double resultToastSeconds = 3.0;
constexpr std::uint32_t escapeKeysym = 0xff1b;
} // namespace

ScrollingCaptureFlow::ScrollingCaptureFlow(CaptureStage& stage, Parts parts, QObject* parent)
    : QObject(parent), stage_(stage), parts_(parts) {}

ScrollingCaptureFlow::~ScrollingCaptureFlow() = default;

QString ScrollingCaptureFlow::sourceLabel(std::int64_t stitchedFrames) {
    return QStringLiteral("Scroll (%1f)").arg(stitchedFrames);
}

QString ScrollingCaptureFlow::resultTitle(std::int64_t stitchedFrames) {
    return stitchedFrames == 1 ? QStringLiteral("Stitched 1 Frame")
                               : QStringLiteral("Stitched %1 Frames").arg(stitchedFrames);
}

QString ScrollingCaptureFlow::resultSubtitle(std::int64_t width, std::int64_t height,
                                             std::int64_t unplacedFrames) {
    const QString size = QStringLiteral("%1 \u00d7 %2 px").arg(width).arg(height);
    if (unplacedFrames <= 0)
        return size;
    if (unplacedFrames == 1)
        return size + QStringLiteral(" \u00b7 the last frame could not be matched");
    return size + QStringLiteral(" \u00b7 the last %1 frames could not be matched").arg(unplacedFrames);
}

void ScrollingCaptureFlow::endCapture() {
    escapeMonitor_.reset();
    parts_.pill.hide();
    active_ = false;
}

void ScrollingCaptureFlow::pressCancel() {
    if (parts_.service.isCapturing())
        parts_.service.requestCancel();
    else
        cancelledBeforeStart_ = true;
}

QCoro::Task<> ScrollingCaptureFlow::startScrollingCapture() {
    // A second run would share the service's flags and interleave its wheel events with the
    // first one's.
    if (active_)
        co_return;
    const QPointer<ScrollingCaptureFlow> self(this);
    const std::function<bool()> inputAllowed = [this] {
        if (parts_.accessibility.isTrusted())
            return true;
        parts_.accessibility.requestAccess();
        stage_.errors().handleCaptureError(
            std::make_exception_ptr(ScrollingCaptureError(ScrollingCaptureError::Kind::accessibilityDenied)));
        return false;
    };
    QCoro::Task<std::optional<AreaSelectionOutcome>> selecting = stage_.selectLiveArea(
        AreaSelectionMode::scrollingCapture, inputAllowed, [self] { return self && !self->active_; });
    const std::optional<AreaSelectionOutcome> outcome = co_await std::move(selecting);
    const auto* area = outcome ? std::get_if<AreaSelectionOutcome::Area>(&outcome->kind) : nullptr;
    if (!self || !area)
        co_return;
    const QPointer<QScreen> screen = area->screen;
    const QRectF localRect = area->localRect;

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
    if (parts_.inputMonitor) {
        escapeMonitor_ =
            parts_.inputMonitor->monitorKeyPresses([self](const platform::GlobalKeyPress& press) {
                if (self && press.keysym == escapeKeysym && press.modifiers == Qt::NoModifier)
                    self->pressCancel();
            });
    }

    co_await stage_.scheduler().sleepFor(startDelay);
    if (!self)
        co_return;
    if (std::exchange(self->cancelledBeforeStart_, false)) {
        self->endCapture();
        co_return;
    }

    ScrollingStitcher::StitchResult result;
    try {
        result = co_await self->parts_.service.captureAndStitch(screen, localRect, maxFrames);
    } catch (...) {
        if (self) {
            self->endCapture();
            self->stage_.errors().handleCaptureError(std::current_exception());
        }
        co_return;
    }
    if (!self)
        co_return;
    self->endCapture();
    const ScrollingStitcher::StitchMetrics& metrics = result.metrics;
    self->parts_.presenter.presentCapturedScreenshot(result.image, sourceLabel(metrics.stitchedFrameCount));
    self->parts_.toasts.show(
        resultTitle(metrics.stitchedFrameCount),
        resultSubtitle(metrics.outputWidth, metrics.outputHeight, metrics.unplacedFrameCount),
        QStringLiteral("arrow.up.and.down.text.horizontal"), false, resultToastSeconds);
}

} // namespace vantorell
