#pragma once

#include "Vantorell/App/AppServices.h"
#include "Vantorell/Commands/AppCommands.h"
#include "Vantorell/Flows/CaptureErrorReporter.h"
#include "Vantorell/Flows/CaptureFlows.h"
#include "Vantorell/Flows/CapturePresenter.h"
#include "Vantorell/Flows/CaptureStage.h"
#include "Vantorell/Flows/RecordingFlow.h"
#include "Vantorell/Flows/ScrollingCaptureFlow.h"
#include "Vantorell/Flows/TextRecognitionFlow.h"
#include "Vantorell/UI/AIAssistant/LocalVisionAIWindowController.h"
#include "Vantorell/UI/Annotator/AnnotatorWindowController.h"
#include "Vantorell/UI/MainMenu/MainMenu.h"
#include "Vantorell/UI/Pinned/PinnedScreenshotManager.h"
#include "Vantorell/UI/Preferences/PreferencesWindowController.h"
#include "Vantorell/UI/QuickCaptureBar/QuickCaptureBarController.h"
#include "Vantorell/UI/QuickGuide/QuickGuideWindowController.h"
#include "Vantorell/UI/RecordingHUD/RecordingHUDCoordinator.h"
#include "Vantorell/UI/RecordingPill/RecordingPillController.h"
#include "Vantorell/UI/StatusMenu/StatusItem.h"
#include "Vantorell/UI/StatusMenu/StatusMenu.h"
#include "VantorellCore/Support/Scheduler.h"

#include <QObject>

#include <chrono>

namespace vantorell {

// The hub of the application: owns every service and controller for the life of the process,
// starts up, answers a second launch and quits.
class AppDelegate : public AppCommands {
    Q_OBJECT

public:
    // How long quitting waits for a running recording to finish its file.
    static constexpr Millis recordingFinishTimeout = std::chrono::seconds(10);

    explicit AppDelegate(AppServices services, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Start-up, once the event loop runs: the light look, the quick-capture bar, the hotkeys,
    // then the bar on screen and the guide when the settings ask for it. Asks for no permission
    // and touches no file.
    void start();
    // The application was launched again while it runs: the quick-capture bar comes forward.
    bool reopen();
    // The event loop is about to end: the hotkeys go back to the system.
    void aboutToQuit();

    // Every way of quitting comes here. A running recording is finished first, so that its file
    // is complete, waiting at most recordingFinishTimeout.
    void requestQuit() override;

private:
    void applyLightAppearance();
    void setupQuickCaptureBar();
    void setupCaptureFlows();
    void setupRecordingFlow();
    void registerGlobalHotkeys();
    void dispatchHotkey(VantorellHotkey hotkey);
    void toggleRecordingAt(std::optional<platform::MediaTime> commandedAt);
    void setupLocalVisionAIWindow();

    QCoro::Task<> finishRecordingThenQuit();
    void quitAfterRecording();

    // Outlives everything made from it below.
    AppServices services_;
    // Made from the pieces above when every one was given; null otherwise.
    std::unique_ptr<CaptureErrorReporter> captureErrors_;
    std::unique_ptr<CapturePresenter> presenter_;
    std::unique_ptr<LocalVisionAIWindowController> aiWindowController_;
    std::unique_ptr<CaptureStage> captureStage_;
    std::unique_ptr<CaptureFlows> captureFlows_;
    std::unique_ptr<ScrollingCaptureFlow> scrollingCaptureFlow_;
    std::unique_ptr<TextRecognitionFlow> textRecognition_;
    std::unique_ptr<RecordingPillController> recordingPillController_;
    std::unique_ptr<RecordingHUDCoordinator> recordingHUDCoordinator_;
    std::unique_ptr<RecordingFlow> recordingFlow_;
    std::unique_ptr<PinnedScreenshotManager> pinnedScreenshots_;

    bool waitingForRecording_ = false;
    ScheduledWork quitDeadline_;

    // Menus, tray icon and quick-capture bar, and the commands they give (AppDelegateCommands.cpp).
public:
    void showQuickCaptureBar() override;
    void showQuickGuide() override;
    void showPreferences() override;
    void captureArea() override;
    void captureWindow() override;
    void captureFullScreen() override;
    void captureOCR() override;
    void startScrollingCapture() override;
    void startTimedCapture(int seconds, bool fullScreen) override;
    void toggleRecording() override;
    void copyHistoryItem(const CaptureHistoryItem& item) override;
    void openInAnnotator(const QImage& image) override;
    void pinImage(const QImage& image) override;
    void clearHistory() override;
    void openLastCapture() override;

    // The recording flow, its pill and its aids; null until the recorder and the capture flows'
    // pieces are given.
    RecordingFlow* recordingFlow() const { return recordingFlow_.get(); }
    RecordingPillController* recordingPillController() const { return recordingPillController_.get(); }
    RecordingHUDCoordinator* recordingHUDCoordinator() const { return recordingHUDCoordinator_.get(); }

    // The tray icon's look and tooltip for the recording state.
    void updateStatusIcon(bool isRecording);

    MainMenu* mainMenu() const { return mainMenu_.get(); }
    QuickCaptureBarController* quickCaptureBarController() const { return quickCaptureBarController_.get(); }
    StatusMenu* statusMenu() const { return statusMenu_.get(); }
    StatusItem* statusItem() const { return statusItem_.get(); }
    PreferencesWindowController* preferencesWindowController() const {
        return preferencesWindowController_.get();
    }
    QuickGuideWindowController* quickGuideWindowController() const {
        return quickGuideWindowController_.get();
    }

private:
    void setupMainMenuForStandardShortcuts();
    void setupStatusItem();

    // Shows a file in the file manager, when the services have one; needs nothing of the delegate.
    std::function<void(const QUrl&)> revealFile() const;

    std::unique_ptr<MainMenu> mainMenu_;
    std::unique_ptr<QuickCaptureBarController> quickCaptureBarController_;
    std::unique_ptr<StatusMenu> statusMenu_;
    std::unique_ptr<StatusItem> statusItem_;
    // One of each for the life of the process; their windows come and go.
    std::unique_ptr<PreferencesWindowController> preferencesWindowController_;
    std::unique_ptr<QuickGuideWindowController> quickGuideWindowController_;
    // After the menus: its windows show them and go first.
    std::unique_ptr<AnnotatorWindowController> annotatorController_;
};

} // namespace vantorell
