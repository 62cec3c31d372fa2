#include "Vantorell/App/AppDelegate.h"

#include "Platform/Media/MediaWriterError.h"
#include "Platform/MediaModule.h"
#include "Vantorell/UI/Common/AppStyle.h"
#include "VantorellCore/Preferences/AppPreferences.h"

#include <QApplication>
#include <QLayout>
#include <QMenuBar>
#include <QPointer>
#include <QStyle>
#include <QThreadPool>

namespace vantorell {

AppDelegate::AppDelegate(AppServices services, QObject* parent)
    : AppCommands(parent), services_(std::move(services)),
      preferencesWindowController_(
          std::make_unique<PreferencesWindowController>(PreferencesEnvironment::makeDefault(
              *services_.preferences,
              PermissionAccess::system(services_.captureService, services_.accessibilityPermission),
              services_.activation, revealFile()))),
      quickGuideWindowController_(std::make_unique<QuickGuideWindowController>(
          *services_.preferences,
          PermissionAccess::system(services_.captureService, services_.accessibilityPermission),
          services_.activation)) {
    setupCaptureFlows();
    setupRecordingFlow();
}

AppDelegate::~AppDelegate() {
    quitDeadline_.cancel();
}

void AppDelegate::start() {
    applyLightAppearance();
    setupMainMenuForStandardShortcuts();
    setupQuickCaptureBar();
    setupStatusItem();
    registerGlobalHotkeys();
    showQuickCaptureBar();
    if (services_.preferences->showQuickGuideOnStartup())
        showQuickGuide();
    if (services_.recorder)
        services_.recorder->prepareAtLaunch();
    // Recordings an earlier run could not finish (it was killed) are finished off the GUI thread;
    // the media module is opened for that only when the save folder holds such leftovers.
    QThreadPool::globalInstance()->start([folder = services_.preferences->saveFolderURL().toLocalFile()] {
        if (folder.isEmpty() || !platform::MediaModule::hasLeftoverRecordings(folder))
            return;
        try {
            platform::MediaModule::shared().finishLeftoverRecordings(folder);
        } catch (const platform::MediaWriterError&) {
            // Without the module the leftovers stay until a start that has it.
        }
    });
}

std::function<void(const QUrl&)> AppDelegate::revealFile() const {
    return [revealer = services_.fileRevealer.get()](const QUrl& file) {
        if (revealer)
            revealer->reveal(file);
    };
}

bool AppDelegate::reopen() {
    showQuickCaptureBar();
    return true;
}

void AppDelegate::aboutToQuit() {
    services_.hotkeyManager->unregisterAll();
    if (recordingHUDCoordinator_)
        recordingHUDCoordinator_->stop();
    if (recordingPillController_)
        recordingPillController_->hide();
}

void AppDelegate::requestQuit() {
    if (waitingForRecording_)
        return;
    // A recording that is starting or stopping belongs to the flow: it ends it (a start is stopped
    // as soon as it runs), and quitting waits for the flow to be idle again.
    const bool flowBusy = recordingFlow_ && (recordingFlow_->phase() == RecordingPhase::starting ||
                                             recordingFlow_->phase() == RecordingPhase::stopping);
    if (!flowBusy && (!services_.recorder || !services_.recorder->isRecording())) {
        if (services_.quitApplication)
            services_.quitApplication();
        return;
    }
    waitingForRecording_ = true;
    // A recorder that never answers must not keep the process alive.
    quitDeadline_ = services_.scheduler->after(recordingFinishTimeout, [self = QPointer(this)] {
        if (self)
            self->quitAfterRecording();
    });
    if (flowBusy)
        recordingFlow_->stopRecordingFlow();
    else
        finishRecordingThenQuit();
}

QCoro::Task<> AppDelegate::finishRecordingThenQuit() {
    QPointer<AppDelegate> self(this);
    try {
        co_await services_.recorder->finishRecording();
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
    if (services_.quitApplication)
        services_.quitApplication();
}

// There is no dock icon or global menu bar to switch on; every window is drawn in the light
// Fusion look whatever the desktop's theme is.
void AppDelegate::applyLightAppearance() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* fusion = new AppStyle;
    QApplication::setStyle(fusion);
    QApplication::setPalette(fusion->standardPalette());
}

void AppDelegate::registerGlobalHotkeys() {
    services_.hotkeyManager->registerAll([self = QPointer(this)](VantorellHotkey hotkey) {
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
        // A stop by the hotkey ends the file where the user pressed it.
        return toggleRecordingAt(services_.hotkeyManager ? services_.hotkeyManager->triggeredAt()
                                                         : std::nullopt);
    }
}

void AppDelegate::toggleRecording() {
    toggleRecordingAt(std::nullopt);
}

void AppDelegate::toggleRecordingAt(std::optional<platform::MediaTime> commandedAt) {
    // While quitting finishes the file, a stop of its own would race it.
    if (waitingForRecording_)
        return;
    if (recordingFlow_)
        recordingFlow_->toggleRecording(commandedAt);
}

void AppDelegate::setupCaptureFlows() {
    if (!services_.toastController || !services_.captureService || !services_.areaSelectionController ||
        !services_.windowPickerController || !services_.quickOverlayController ||
        !services_.countdownController || !services_.historyStore || !services_.fileRevealer)
        return;
    captureErrors_ = std::make_unique<CaptureErrorReporter>(
        *services_.toastController, *services_.captureService, *services_.accessibilityPermission);
    presenter_ = std::make_unique<CapturePresenter>(
        *services_.historyStore, *services_.quickOverlayController, *services_.toastController,
        *services_.fileRevealer, *services_.preferences);
    annotatorController_ =
        std::make_unique<AnnotatorWindowController>(*services_.scheduler, [this](QWidget* window) {
            return mainMenu_ ? mainMenu_->makeMenuBar(window) : nullptr;
        });
    presenter_->windows.openAnnotator = [this](const QImage& image, const AnnotatorActions& actions) {
        annotatorController_->openAnnotator(image, actions);
    };
    captureStage_ = std::make_unique<CaptureStage>(
        *services_.captureService, *services_.areaSelectionController, *services_.quickOverlayController,
        *captureErrors_, *services_.scheduler);
    captureFlows_ = std::make_unique<CaptureFlows>(
        *captureStage_, CaptureFlows::Parts{*services_.windowPickerController, *services_.countdownController,
                                            *services_.toastController, *presenter_});
    if (services_.scrollingCaptureService && services_.scrollingPillController) {
        scrollingCaptureFlow_ = std::make_unique<ScrollingCaptureFlow>(
            *captureStage_, ScrollingCaptureFlow::Parts{
                                *services_.scrollingCaptureService, *services_.scrollingPillController,
                                *services_.accessibilityPermission, *services_.toastController, *presenter_,
                                services_.inputMonitor.get()});
    }
    textRecognition_ = std::make_unique<TextRecognitionFlow>(
        *captureStage_, TextRecognitionFlow::Parts{*services_.toastController});
    pinnedScreenshots_ = std::make_unique<PinnedScreenshotManager>(ScreenLocator{}, services_.windowSystem());
    presenter_->windows.pin =
        [pins = QPointer(pinnedScreenshots_.get())](std::shared_ptr<const PresentedCapture> capture,
                                                    const PinnedScreenshotManager::Actions& actions) {
            if (pins)
                pins->pin(std::move(capture), actions);
        };
    setupLocalVisionAIWindow();
}

void AppDelegate::setupLocalVisionAIWindow() {
    aiWindowController_ = std::make_unique<LocalVisionAIWindowController>(
        CloudExtractJSONService::defaultEndpoint(), *services_.preferences, *services_.scheduler);
    aiWindowController_->prepareWindow = [this](QWidget* window) {
        if (mainMenu_)
            window->layout()->setMenuBar(mainMenu_->makeMenuBar(window));
    };
    presenter_->windows.openLocalVisionAI = [this](const QImage& image,
                                                   const LocalVisionAICallbacks& actions) {
        aiWindowController_->show(image, actions);
    };
    presenter_->windows.showPreferences = [this] { showPreferences(); };
    presenter_->windows.showQuickGuide = [this] { showQuickGuide(); };
}

} // namespace vantorell
