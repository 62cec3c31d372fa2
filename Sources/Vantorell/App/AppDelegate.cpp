#include "Vantorell/App/AppDelegate.h"

#include "Platform/DisplayServer.h"
#include "Platform/Media/MediaWriterError.h"
#include "Platform/MediaModule.h"
#include "Vantorell/App/AppActivationNotifier.h"
#include "Vantorell/Services/AccessibilityPermissionService.h"
#include "VantorellCore/Preferences/AppPreferences.h"

#include <QApplication>
#include <QLayout>
#include <QMenuBar>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QThreadPool>

namespace vantorell {

AppDelegate::AppDelegate(AppServices services, QObject* parent)
    : AppCommands(parent), preferences_(*services.preferences),
      inputMonitor_(std::move(services.inputMonitor)), hotkeyManager_(std::move(services.hotkeyManager)),
      captureService_(services.captureService), recorder_(std::move(services.recorder)),
      historyStore_(std::move(services.historyStore)),
      countdownController_(std::move(services.countdownController)),
      toastController_(std::move(services.toastController)),
      areaSelectionController_(std::move(services.areaSelectionController)),
      windowPickerController_(std::move(services.windowPickerController)),
      quickOverlayController_(std::move(services.quickOverlayController)),
      fileRevealer_(std::move(services.fileRevealer)), pointerInput_(std::move(services.pointerInput)),
      scrollingCaptureService_(std::move(services.scrollingCaptureService)),
      scrollingPillController_(std::move(services.scrollingPillController)),
      quitApplication_(std::move(services.quitApplication)), revealFile_(std::move(services.revealFile)),
      preferencesWindowController_(
          std::make_unique<PreferencesWindowController>(PreferencesEnvironment::makeDefault(revealFile_))),
      quickGuideWindowController_(std::make_unique<QuickGuideWindowController>(
          preferences_, PermissionAccess::system(), &AppActivationNotifier::shared())) {
    setupCaptureFlows();
    setupRecordingFlow();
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
    // Recordings an earlier run could not finish (it was killed) are finished off the GUI thread;
    // the media module is opened for that only when the save folder holds such leftovers.
    QThreadPool::globalInstance()->start([folder = preferences_.saveFolderURL().toLocalFile()] {
        if (folder.isEmpty() || !platform::MediaModule::hasLeftoverRecordings(folder))
            return;
        try {
            platform::MediaModule::shared().finishLeftoverRecordings(folder);
        } catch (const platform::MediaWriterError&) {
            // Without the module the leftovers stay until a start that has it.
        }
    });
}

bool AppDelegate::applicationShouldHandleReopen() {
    showQuickCaptureBar();
    return true;
}

void AppDelegate::applicationWillTerminate() {
    hotkeyManager_->unregisterAll();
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
    if (!flowBusy && (!recorder_ || !recorder_->isRecording())) {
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
    if (flowBusy)
        recordingFlow_->stopRecordingFlow();
    else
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

void AppDelegate::toggleRecording() {
    // While quitting finishes the file, a stop of its own would race it.
    if (waitingForRecording_)
        return;
    if (recordingFlow_)
        recordingFlow_->toggleRecording();
}

void AppDelegate::setupCaptureFlows() {
    if (!toastController_ || !captureService_ || !areaSelectionController_ || !windowPickerController_ ||
        !quickOverlayController_ || !countdownController_ || !historyStore_ || !fileRevealer_)
        return;
    captureErrors_ = std::make_unique<CaptureErrorReporter>(*toastController_, *captureService_);
    screenshots_ = std::make_unique<ScreenshotPresenter>(*historyStore_, *quickOverlayController_,
                                                         *toastController_, *fileRevealer_, preferences_);
    annotatorController_ = std::make_unique<AnnotatorWindowController>(
        [this](QWidget* window) { return mainMenu_ ? mainMenu_->makeMenuBar(window) : nullptr; });
    screenshots_->windows.openAnnotator = [this](const QImage& image,
                                                 const ScreenshotPresenter::AnnotatorCallbacks& callbacks) {
        annotatorController_->openAnnotator(
            image, AnnotatorActions{callbacks.onCopyImage, callbacks.onSaveImage, callbacks.onAskAI,
                                    [copy = callbacks.onCopyColorHex](const SampledPixelColor& color) {
                                        if (copy)
                                            copy(color.hex, color.rgbString());
                                    },
                                    callbacks.onOpenHelp});
    };
    captureFlows_ = std::make_unique<CaptureFlows>(CaptureFlows::Parts{
        *captureService_, *areaSelectionController_, *windowPickerController_, *countdownController_,
        *toastController_, *quickOverlayController_, *screenshots_, *captureErrors_, Scheduler::shared()});
    if (scrollingCaptureService_ && scrollingPillController_) {
        scrollingCaptureFlow_ = std::make_unique<ScrollingCaptureFlow>(ScrollingCaptureFlow::Parts{
            *scrollingCaptureService_, *scrollingPillController_, *areaSelectionController_, *captureService_,
            AccessibilityPermissionService::shared(), *toastController_, *screenshots_, *captureErrors_,
            Scheduler::shared(), inputMonitor_.get()});
        scrollingCaptureFlow_->prepareForCapture = [this] { prepareForCapture(); };
    }
    textRecognition_ = std::make_unique<TextRecognitionFlow>(
        TextRecognitionFlow::Parts{*captureService_, *areaSelectionController_, *toastController_,
                                   *captureErrors_, Scheduler::shared()});
    textRecognition_->prepareForCapture = [this] { prepareForCapture(); };
    pinnedScreenshots_ = std::make_unique<PinnedScreenshotManager>();
    screenshots_->windows.pin = [pins = QPointer(pinnedScreenshots_.get())](
                                    const QImage& image, const ScreenshotPresenter::PinCallbacks& callbacks) {
        if (pins)
            pins->pin(image, callbacks.onAnnotate, callbacks.onCopy);
    };
    setupLocalVisionAIWindow();
}

void AppDelegate::setupLocalVisionAIWindow() {
    aiWindowController_ = std::make_unique<LocalVisionAIWindowController>();
    aiWindowController_->prepareWindow = [this](QWidget* window) {
        if (mainMenu_)
            window->layout()->setMenuBar(mainMenu_->makeMenuBar(window));
    };
    screenshots_->windows.openLocalVisionAI = [this](const QImage& image,
                                                     const ScreenshotPresenter::AICallbacks& callbacks) {
        aiWindowController_->show(image, callbacks.onCopyMarkdown, callbacks.onCopyJSON,
                                  callbacks.onOpenPreferences);
    };
    screenshots_->windows.showPreferences = [this] { showPreferences(); };
    screenshots_->windows.showQuickGuide = [this] { showQuickGuide(); };
}

void AppDelegate::prepareForCapture() {
    // Launching leaves the shared memory for grabs alone; the first capture has it made ready.
    platform::DisplayServer::shared().prepareForCapture();
    // The flows close the card and hide the bar through their hook; without them the bar still
    // steps aside.
    if (captureFlows_)
        captureFlows_->prepareForCapture();
    else if (quickCaptureBarController_)
        quickCaptureBarController_->hidePanel();
}

} // namespace vantorell
