#include "Vantorell/App/CaptureFlows.h"

#include "Vantorell/App/CaptureErrorReporter.h"
#include "Vantorell/App/ScreenshotPresenter.h"
#include "Vantorell/Services/ScreenCaptureService.h"
#include "Vantorell/Services/ScreenCoordinateHelper.h"
#include "Vantorell/UI/AreaSelectionController.h"
#include "Vantorell/UI/Common/FloatingPanel.h"
#include "Vantorell/UI/Countdown/CountdownOverlayController.h"
#include "Vantorell/UI/QuickOverlayCardView.h"
#include "Vantorell/UI/QuickOverlayController.h"
#include "Vantorell/UI/Toast/ToastController.h"
#include "Vantorell/UI/WindowPickerController.h"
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
    runAreaFlow(sourceLabel);
}

void CaptureFlows::startCaptureWindow() {
    runWindowFlow();
}

void CaptureFlows::startCaptureFullScreen(const QString& sourceLabel) {
    runFullScreenFlow(sourceLabel);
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

// The flows below hold themselves weakly across every wait: the application can go away while
// one sleeps or the user drags, and then the flow ends at its next step.

QCoro::Task<> CaptureFlows::runAreaFlow(QString sourceLabel) {
    const QPointer<CaptureFlows> self(this);
    co_await parts_.scheduler.sleepFor(Millis(areaSettleMilliseconds));
    if (!self)
        co_return;
    std::vector<DisplaySnapshot> snapshots;
    try {
        snapshots = co_await self->parts_.captureService.captureAllDisplaySnapshots();
    } catch (...) {
        if (self)
            self->parts_.errors.handleCaptureError(std::current_exception());
        co_return;
    }
    if (!self)
        co_return;
    self->parts_.areaSelection.beginSelection(
        AreaSelectionMode::captureArea, std::move(snapshots),
        [self, sourceLabel](const AreaSelectionOutcome& outcome) {
            if (!self)
                return;
            const auto* area = std::get_if<AreaSelectionOutcome::Area>(&outcome.kind);
            if (!area || !area->snapshot)
                return;
            if (const auto image = self->parts_.captureService.cropSnapshot(*area->snapshot, area->localRect))
                self->parts_.presenter.presentCapturedScreenshot(*image, sourceLabel);
        });
}

QCoro::Task<> CaptureFlows::runWindowFlow() {
    const QPointer<CaptureFlows> self(this);
    co_await parts_.scheduler.sleepFor(Millis(windowListSettleMilliseconds));
    if (!self)
        co_return;
    std::vector<PickableWindow> windows;
    try {
        windows = co_await self->parts_.captureService.listPickableWindows();
    } catch (...) {
        if (self)
            self->parts_.errors.handleCaptureError(std::current_exception());
        co_return;
    }
    if (!self)
        co_return;
    if (windows.empty()) {
        self->parts_.toasts.show(QStringLiteral("No Capturable Windows"),
                                 QStringLiteral("Open a window and try again."), QStringLiteral("macwindow"),
                                 true, 2.8);
        co_return;
    }
    self->parts_.windowPicker.beginPicking(std::move(windows),
                                           [self](const std::optional<PickableWindow>& picked) {
                                               if (self && picked)
                                                   self->captureWindowAfterPick(*picked);
                                           });
}

QCoro::Task<> CaptureFlows::captureWindowAfterPick(PickableWindow window) {
    const QPointer<CaptureFlows> self(this);
    co_await parts_.scheduler.sleepFor(Millis(windowCaptureSettleMilliseconds));
    if (!self)
        co_return;
    QImage image;
    try {
        image = co_await self->parts_.captureService.captureWindow(window);
    } catch (...) {
        if (self)
            self->parts_.errors.handleCaptureError(std::current_exception());
        co_return;
    }
    if (self)
        self->parts_.presenter.presentCapturedScreenshot(image, windowSourceLabel(window.appName));
}

QCoro::Task<> CaptureFlows::runFullScreenFlow(QString sourceLabel) {
    const QPointer<CaptureFlows> self(this);
    co_await parts_.scheduler.sleepFor(Millis(fullScreenSettleMilliseconds));
    if (!self)
        co_return;
    // The screen under the pointer now, after the pause, not where the command was given.
    QScreen* screen = ScreenCoordinateHelper::screenContainingMouse();
    DisplaySnapshot snapshot;
    try {
        snapshot = co_await self->parts_.captureService.captureDisplaySnapshot(screen);
    } catch (...) {
        if (self)
            self->parts_.errors.handleCaptureError(std::current_exception());
        co_return;
    }
    if (self)
        self->parts_.presenter.presentCapturedScreenshot(snapshot.image, sourceLabel);
}

} // namespace vantorell
