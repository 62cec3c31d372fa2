#include "Vantorell/App/AppDelegate.h"

#include <QApplication>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>

namespace vantorell {

AppDelegate::AppDelegate(AppServices services, QObject* parent)
    : AppCommands(parent), preferences_(*services.preferences),
      inputMonitor_(std::move(services.inputMonitor)), hotkeyManager_(std::move(services.hotkeyManager)),
      captureService_(services.captureService), recorderService_(std::move(services.recorder)),
      historyStore_(std::move(services.historyStore)),
      countdownController_(std::move(services.countdownController)),
      toastController_(std::move(services.toastController)),
      areaSelectionController_(std::move(services.areaSelectionController)),
      windowPickerController_(std::move(services.windowPickerController)),
      quickOverlayController_(std::move(services.quickOverlayController)),
      fileRevealer_(std::move(services.fileRevealer)), quitApplication_(std::move(services.quitApplication)),
      recorderStatus_(std::move(services.recorderStatus)), revealFile_(std::move(services.revealFile)) {
    setupCaptureFlows();
}

AppDelegate::~AppDelegate() {
    quitDeadline_.cancel();
}

void AppDelegate::applicationDidFinishLaunching() {
    applyLightAppearance();
    setupMainMenuForStandardShortcuts();
    setupQuickCaptureBar();
    setupStatusItem();
    registerGlobalHotkeys();
    showQuickCaptureBar();
    if (preferences_.showQuickGuideOnStartup())
        showQuickGuide();
}

bool AppDelegate::applicationShouldHandleReopen() {
    showQuickCaptureBar();
    return true;
}

void AppDelegate::applicationWillTerminate() {
    hotkeyManager_->unregisterAll();
}

void AppDelegate::requestQuit() {
    if (waitingForRecording_)
        return;
    if (!recorderService_ || !recorderService_->isRecording()) {
        if (quitApplication_)
            quitApplication_();
        return;
    }
    waitingForRecording_ = true;
    // A recorder that never answers must not keep the process alive.
    quitDeadline_ = Scheduler::shared().after(recordingFinishTimeout, [self = QPointer(this)] {
        if (self)
            self->quitAfterRecording();
    });
    finishRecordingThenQuit();
}

QCoro::Task<> AppDelegate::finishRecordingThenQuit() {
    QPointer<AppDelegate> self(this);
    try {
        co_await recorderService_->finishRecording();
    } catch (...) {
        // Quitting goes on whatever became of the file.
    }
    if (self)
        self->quitAfterRecording();
}

// Runs for whichever comes first, the finished file or the deadline.
void AppDelegate::quitAfterRecording() {
    if (!std::exchange(waitingForRecording_, false))
        return;
    quitDeadline_.cancel();
    if (quitApplication_)
        quitApplication_();
}

// There is no dock icon or global menu bar to switch on; every window is drawn in the light
// Fusion look whatever the desktop's theme is.
void AppDelegate::applyLightAppearance() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(fusion);
        QApplication::setPalette(fusion->standardPalette());
    }
}

void AppDelegate::registerGlobalHotkeys() {
    hotkeyManager_->registerAll([self = QPointer(this)](VantorellHotkey hotkey) {
        if (self)
            self->dispatchHotkey(hotkey);
    });
}

// A hotkey gives the same command as the menus and the bar.
void AppDelegate::dispatchHotkey(VantorellHotkey hotkey) {
    switch (hotkey) {
    case VantorellHotkey::captureArea:
        return captureArea();
    case VantorellHotkey::captureWindow:
        return captureWindow();
    case VantorellHotkey::captureFullScreen:
        return captureFullScreen();
    case VantorellHotkey::captureOCR:
        return captureOCR();
    case VantorellHotkey::toggleRecord:
        return toggleRecording();
    }
}

void AppDelegate::setupCaptureFlows() {
    if (!toastController_ || !captureService_ || !areaSelectionController_ || !windowPickerController_ ||
        !quickOverlayController_ || !countdownController_ || !historyStore_ || !fileRevealer_)
        return;
    captureErrors_ = std::make_unique<CaptureErrorReporter>(*toastController_, *captureService_);
    screenshots_ = std::make_unique<ScreenshotPresenter>(*historyStore_, *quickOverlayController_,
                                                         *toastController_, *fileRevealer_, preferences_);
    captureFlows_ = std::make_unique<CaptureFlows>(CaptureFlows::Parts{
        *captureService_, *areaSelectionController_, *windowPickerController_, *countdownController_,
        *toastController_, *quickOverlayController_, *screenshots_, *captureErrors_, Scheduler::shared()});
}

} // namespace vantorell
