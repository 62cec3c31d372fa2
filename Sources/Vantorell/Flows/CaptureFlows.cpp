#include "Vantorell/Flows/CaptureFlows.h"

#include "Vantorell/Flows/CaptureErrorReporter.h"
#include "Vantorell/Services/Output/CapturePresenter.h"
#include "Vantorell/Services/Capture/ScreenCaptureService.h"
#include "Vantorell/Services/Capture/ScreenCoordinateHelper.h"
#include "Vantorell/UI/AreaSelection/AreaSelectionController.h"
#include "Vantorell/UI/Common/FloatingPanel.h"
#include "Vantorell/UI/Countdown/CountdownOverlayController.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayCardView.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayController.h"
#include "Vantorell/UI/Toast/ToastController.h"
#include "Vantorell/UI/WindowPicker/WindowPickerController.h"
#include "VantorellCore/Support/Scheduler.h"

#include <QPointer>

namespace vantorell {

CaptureFlows::CaptureFlows(Parts parts, QObject* parent) : QObject(parent), parts_(parts) {}

QString CaptureFlows::countdownLabel(int seconds, bool fullScreen) {
    return (fullScreen ? QStringLiteral("Full Screen in %1s") : QStringLiteral("Area Capture in %1s"))
        .arg(seconds);
}

QString CaptureFlows::timedSourceLabel(int seconds, bool fullScreen) {
    return (fullScreen ? QStringLiteral("Timed %1s Screen") : QStringLiteral("Timed %1s Area")).arg(seconds);
}

QString CaptureFlows::windowSourceLabel(const QString& appName) {
    return QStringLiteral("Window \u2022 ") + appName;
}

void CaptureFlows::prepareForCapture() {
    parts_.card.hide();
    if (hideQuickCaptureBar)
        hideQuickCaptureBar();
}

void CaptureFlows::startCaptureArea(const QString& sourceLabel) {
    runFlow<std::vector<DisplaySnapshot>>(
        Millis(areaSettleMilliseconds), [this] { return parts_.captureService.captureAllDisplaySnapshots(); },
        [sourceLabel](CaptureFlows& flows, std::vector<DisplaySnapshot> snapshots) {
            flows.selectArea(std::move(snapshots), sourceLabel);
        });
}

void CaptureFlows::startCaptureWindow() {
    runFlow<std::vector<PickableWindow>>(
        Millis(windowListSettleMilliseconds), [this] { return parts_.captureService.listPickableWindows(); },
        [](CaptureFlows& flows, std::vector<PickableWindow> windows) {
            flows.pickWindow(std::move(windows));
        });
}

void CaptureFlows::startCaptureFullScreen(const QString& sourceLabel) {
    runFlow<DisplaySnapshot>(
        Millis(fullScreenSettleMilliseconds),
        // The screen under the pointer now, after the pause, not where the command was given.
        [this] {
            return parts_.captureService.captureDisplaySnapshot(
                ScreenCoordinateHelper::screenContainingMouse());
        },
        [sourceLabel](CaptureFlows& flows, DisplaySnapshot snapshot) {
            flows.parts_.presenter.presentCapturedScreenshot(snapshot.image, sourceLabel);
        });
}

void CaptureFlows::startTimedCapture(int seconds, bool fullScreen) {
    prepareForCapture();
    parts_.countdown.start(seconds, countdownLabel(seconds, fullScreen),
                           [self = QPointer(this), seconds, fullScreen] {
                               if (!self)
                                   return;
                               const QString label = timedSourceLabel(seconds, fullScreen);
                               self->prepareForCapture();
                               if (fullScreen)
                                   self->startCaptureFullScreen(label);
                               else
                                   self->startCaptureArea(label);
                           });
}

template <typename Captured>
QCoro::Task<> CaptureFlows::runFlow(std::chrono::milliseconds settle,
                                    std::function<QCoro::Task<Captured>()> capture,
                                    std::function<void(CaptureFlows&, Captured)> finish) {
    const QPointer<CaptureFlows> self(this);
    co_await parts_.scheduler.sleepFor(settle);
    if (!self)
        co_return;
    std::optional<Captured> captured;
    try {
        QCoro::Task<Captured> capturing = capture();
        captured = co_await std::move(capturing);
    } catch (...) {
        if (self)
            self->parts_.errors.handleCaptureError(std::current_exception());
        co_return;
    }
    if (self)
        finish(*self, std::move(*captured));
}

void CaptureFlows::selectArea(std::vector<DisplaySnapshot> snapshots, const QString& sourceLabel) {
    parts_.areaSelection.beginSelection(
        AreaSelectionMode::captureArea, std::move(snapshots),
        [self = QPointer(this), sourceLabel](const AreaSelectionOutcome& outcome) {
            if (!self)
                return;
            const auto* area = std::get_if<AreaSelectionOutcome::Area>(&outcome.kind);
            if (!area || !area->snapshot)
                return;
            if (const auto image = self->parts_.captureService.cropSnapshot(*area->snapshot, area->localRect))
                self->parts_.presenter.presentCapturedScreenshot(*image, sourceLabel);
        });
}

void CaptureFlows::pickWindow(std::vector<PickableWindow> windows) {
    if (windows.empty()) {
        parts_.toasts.show(QStringLiteral("No Capturable Windows"),
                           QStringLiteral("Open a window and try again."), QStringLiteral("macwindow"), true,
                           2.8);
        return;
    }
    parts_.windowPicker.beginPicking(std::move(windows),
                                     [self = QPointer(this)](const std::optional<PickableWindow>& picked) {
                                         if (self && picked)
                                             self->captureWindowAfterPick(*picked);
                                     });
}

void CaptureFlows::captureWindowAfterPick(const PickableWindow& window) {
    runFlow<QImage>(
        Millis(windowCaptureSettleMilliseconds),
        [this, window] { return parts_.captureService.captureWindow(window); },
        [label = windowSourceLabel(window.appName)](CaptureFlows& flows, QImage image) {
            flows.parts_.presenter.presentCapturedScreenshot(image, label);
        });
}

} // namespace vantorell
