// The delegate's menus, tray icon and quick-capture bar, and the one set of commands they, the
// hotkeys and the flows' callbacks give.
#include "Vantorell/App/AppDelegate.h"

#include "Vantorell/UI/MainMenu/MainMenu.h"
#include "Vantorell/UI/QuickCaptureBar/QuickCaptureBarController.h"
#include "Vantorell/UI/StatusMenu/StatusItem.h"
#include "Vantorell/UI/StatusMenu/StatusMenu.h"

#include <QAction>
#include <QPointer>

namespace vantorell {

void AppDelegate::setupMainMenuForStandardShortcuts() {
    mainMenu_ = std::make_unique<MainMenu>(this);
}

void AppDelegate::setupQuickCaptureBar() {
    quickCaptureBarController_ = std::make_unique<QuickCaptureBarController>(
        *services_.historyStore, services_.recorder.get(), *this, revealFile(), services_.windowSystem());
    if (mainMenu_)
        quickCaptureBarController_->setWindowActions(mainMenu_->shortcutActions());
    if (captureStage_)
        connect(captureStage_.get(), &CaptureStage::prepared, quickCaptureBarController_.get(),
                &QuickCaptureBarController::hidePanel);
}

void AppDelegate::setupStatusItem() {
    statusMenu_ = std::make_unique<StatusMenu>(*services_.historyStore, *services_.preferences,
                                               services_.recorder.get(), this, revealFile());
    statusItem_ = std::make_unique<StatusItem>(statusMenu_->menu());
    updateStatusIcon(false);
    if (services_.recorder)
        connect(services_.recorder.get(), &ScreenRecorder::recordingStateChanged, this,
                [this] { updateStatusIcon(services_.recorder->isRecording()); });
    if (presenter_)
        connect(presenter_.get(), &CapturePresenter::screenshotPresented, this,
                [this] { statusMenu_->openLastAction()->setEnabled(true); });
}

void AppDelegate::updateStatusIcon(bool isRecording) {
    if (statusItem_)
        statusItem_->updateStatusIcon(isRecording);
}

void AppDelegate::showQuickCaptureBar() {
    if (quickCaptureBarController_)
        quickCaptureBarController_->show();
}

void AppDelegate::captureArea() {
    if (captureFlows_)
        captureFlows_->startCaptureArea(QStringLiteral("Area"));
}

void AppDelegate::captureWindow() {
    if (captureFlows_)
        captureFlows_->startCaptureWindow();
}

void AppDelegate::captureFullScreen() {
    if (captureFlows_)
        captureFlows_->startCaptureFullScreen(QStringLiteral("Full Screen"));
}

void AppDelegate::captureOCR() {
    // The flow prepares only when it starts: during a scan the card and the bar stay as they are.
    if (textRecognition_)
        textRecognition_->startCaptureOCR();
}

void AppDelegate::startTimedCapture(int seconds, bool fullScreen) {
    if (captureFlows_)
        captureFlows_->startTimedCapture(seconds, fullScreen);
}

void AppDelegate::copyHistoryItem(const CaptureHistoryItem& item) {
    if (presenter_)
        presenter_->copyHistoryItem(item);
}

void AppDelegate::openInAnnotator(const QImage& image) {
    if (presenter_)
        presenter_->openInAnnotator(image);
}

void AppDelegate::pinImage(const QImage& image) {
    if (presenter_)
        presenter_->pinImage(image);
}

void AppDelegate::clearHistory() {
    services_.historyStore->clear();
    if (statusMenu_)
        statusMenu_->openLastAction()->setEnabled(false);
}

void AppDelegate::openLastCapture() {
    if (const std::optional<QImage> image = services_.historyStore->latestScreenshot())
        openInAnnotator(*image);
}

void AppDelegate::startScrollingCapture() {
    if (scrollingCaptureFlow_)
        scrollingCaptureFlow_->startScrollingCapture();
}

void AppDelegate::showPreferences() {
    preferencesWindowController_->setMainMenu(mainMenu_.get());
    preferencesWindowController_->show();
}

void AppDelegate::showQuickGuide() {
    quickGuideWindowController_->setMainMenu(mainMenu_.get());
    quickGuideWindowController_->show();
}

} // namespace vantorell
