#include "Vantorell/Flows/CaptureFlows.h"

#include "Vantorell/Flows/CapturePresenter.h"
#include "Vantorell/Services/Capture/ScreenCaptureService.h"
#include "Vantorell/Services/Capture/ScreenCoordinateHelper.h"
#include "Vantorell/UI/Common/FloatingPanel.h"
#include "Vantorell/UI/Countdown/CountdownOverlayController.h"
#include "Vantorell/UI/Toast/ToastController.h"
#include "Vantorell/UI/WindowPicker/WindowPickerController.h"

#include <QPointer>
#include <QTimer>

#include <memory>

namespace vantorell {

CaptureFlows::CaptureFlows(CaptureStage& stage, Parts parts, QObject* parent)
    : QObject(parent), stage_(stage), parts_(parts) {}

CaptureStage::StillWanted CaptureFlows::whileAlive() const {
    return [self = QPointer(this)] { return !self.isNull(); };
}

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

QCoro::Task<> CaptureFlows::startCaptureArea(QString sourceLabel) {
    const QPointer<CaptureFlows> self(this);
    QCoro::Task<std::optional<QImage>> selecting =
        stage_.selectFrozenArea(AreaSelectionMode::captureArea, Millis(areaSettleMilliseconds), whileAlive());
    const std::optional<QImage> image = co_await std::move(selecting);
    if (self && image)
        self->parts_.presenter.presentCapturedScreenshot(*image, sourceLabel);
}

QCoro::Task<> CaptureFlows::startCaptureWindow() {
    const QPointer<CaptureFlows> self(this);
    const std::optional<CaptureStage::Claim> claim = stage_.open(CaptureCommand::window);
    if (!claim)
        co_return;
    QCoro::Task<std::optional<std::vector<PickableWindow>>> listing =
        stage_.settleThen<std::vector<PickableWindow>>(
            Millis(windowListSettleMilliseconds),
            [this] { return stage_.captureService().listPickableWindows(); }, whileAlive());
    std::optional<std::vector<PickableWindow>> windows = co_await std::move(listing);
    if (!self || !windows)
        co_return;
    if (windows->empty()) {
        parts_.toasts.show(QStringLiteral("No Capturable Windows"),
                           QStringLiteral("Open a window and try again."), QStringLiteral("macwindow"), true,
                           2.8);
        co_return;
    }
    QCoro::Task<std::optional<PickableWindow>> picking = parts_.windowPicker.pick(std::move(*windows));
    const std::optional<PickableWindow> window = co_await std::move(picking);
    if (!self || !window)
        co_return;
    QCoro::Task<std::optional<QImage>> capturing = stage_.settleThen<QImage>(
        Millis(windowCaptureSettleMilliseconds),
        [this, window = *window] { return stage_.captureService().captureWindow(window); }, whileAlive());
    const std::optional<QImage> image = co_await std::move(capturing);
    if (self && image)
        self->parts_.presenter.presentCapturedScreenshot(*image, windowSourceLabel(window->appName));
}

QCoro::Task<> CaptureFlows::startCaptureFullScreen(QString sourceLabel) {
    const QPointer<CaptureFlows> self(this);
    const std::optional<CaptureStage::Claim> claim = stage_.open(CaptureCommand::fullScreen);
    if (!claim)
        co_return;
    // The screen under the pointer now, after the pause, not where the command was given.
    QCoro::Task<std::optional<DisplaySnapshot>> capturing = stage_.settleThen<DisplaySnapshot>(
        Millis(fullScreenSettleMilliseconds),
        [this] {
            return stage_.captureService().captureDisplaySnapshot(
                ScreenCoordinateHelper::screenContainingMouse());
        },
        whileAlive());
    const std::optional<DisplaySnapshot> snapshot = co_await std::move(capturing);
    if (self && snapshot)
        self->parts_.presenter.presentCapturedScreenshot(snapshot->image, sourceLabel);
}

void CaptureFlows::startTimedCapture(int seconds, bool fullScreen) {
    stage_.prepare();
    parts_.countdown.start(seconds, countdownLabel(seconds, fullScreen),
                           [self = QPointer(this), seconds, fullScreen] {
                               if (self)
                                   self->captureAfterCountdown(seconds, fullScreen);
                           });
}

void CaptureFlows::captureAfterCountdown(int seconds, bool fullScreen) {
    const CaptureCommand command = fullScreen ? CaptureCommand::fullScreen : CaptureCommand::area;
    // The same command's capture is still open (the user started one by hand meanwhile): this one
    // follows once that one has ended, rather than being dropped without a word.
    if (stage_.isOpen(command)) {
        const auto waiting = std::make_shared<QMetaObject::Connection>();
        *waiting = connect(&stage_, &CaptureStage::released, this,
                           [this, waiting, command, seconds, fullScreen](CaptureCommand released) {
                               if (released != command)
                                   return;
                               disconnect(*waiting);
                               // After the ending capture has let go of everything it held.
                               QTimer::singleShot(0, this, [this, seconds, fullScreen] {
                                   captureAfterCountdown(seconds, fullScreen);
                               });
                           });
        return;
    }
    const QString label = timedSourceLabel(seconds, fullScreen);
    if (fullScreen)
        startCaptureFullScreen(label);
    else
        startCaptureArea(label);
}

} // namespace vantorell
