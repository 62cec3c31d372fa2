#include "Vantorell/App/AppDelegate.h"

#include "Vantorell/App/AppActivationNotifier.h"
#include "VantorellCore/Preferences/AppPreferences.h"

#include <QApplication>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>

namespace vantorell {

AppDelegate::AppDelegate(AppServices services, QObject* parent)
    : AppCommands(parent), inputMonitor_(std::move(services.inputMonitor)),
      hotkeyManager_(std::move(services.hotkeyManager)), captureService_(services.captureService),
      recorder_(std::move(services.recorder)), historyStore_(std::move(services.historyStore)),
      countdownController_(std::move(services.countdownController)),
      toastController_(std::move(services.toastController)),
      areaSelectionController_(std::move(services.areaSelectionController)),
      windowPickerController_(std::move(services.windowPickerController)),
      quickOverlayController_(std::move(services.quickOverlayController)),
      fileRevealer_(std::move(services.fileRevealer)), pointerInput_(std::move(services.pointerInput)),
      scrollingCaptureService_(std::move(services.scrollingCaptureService)),
      scrollingPillController_(std::move(services.scrollingPillController)),
      quitApplication_(std::move(services.quitApplication)),
      revealFile_(std::move(services.revealFile)),
      preferencesWindowController_(
          std::make_unique<PreferencesWindowController>(PreferencesEnvironment::makeDefault(revealFile_))),
      quickGuideWindowController_(std::make_unique<QuickGuideWindowController>(
          AppPreferences::shared(), PermissionAccess::system(), &AppActivationNotifier::shared())) {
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
    if (AppPreferences::shared().showQuickGuideOnStartup())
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
    if (!recorder_ || !recorder_->isRecording()) {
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
        co_await recorder_->finishRecording();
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

void AppDelegate::dispatchHotkey(VantorellHotkey hotkey) {
    switch (hotkey) {
    case VantorellHotkey::captureArea:
        prepareForCapture();
        startCaptureArea(QStringLiteral("Area"));
        return;
    case VantorellHotkey::captureWindow:
        prepareForCapture();
        startCaptureWindow();
        return;
    case VantorellHotkey::captureFullScreen:
        prepareForCapture();
        startCaptureFullScreen(QStringLiteral("Full Screen"));
        return;
    case VantorellHotkey::captureOCR:
        prepareForCapture();
        startCaptureOCR();
        return;
    case VantorellHotkey::toggleRecord:
        toggleRecording();
        return;
    }
}

// Recording is not part of the application yet; until it is, this does nothing.
void AppDelegate::toggleRecording() {}

} // namespace vantorell
