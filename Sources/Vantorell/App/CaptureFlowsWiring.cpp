// The delegate's capture operations and what follows a screenshot, handed on to the flows, the
// presenter and the error reporter that the delegate makes from its services.
#include "Vantorell/App/AppDelegate.h"

#include "Vantorell/Services/AccessibilityPermissionService.h"

#include <QLayout>
#include <QMenuBar>
#include <QPointer>

namespace vantorell {

void AppDelegate::setupCaptureFlows() {
    if (!toastController_ || !captureService_ || !areaSelectionController_ || !windowPickerController_ ||
        !quickOverlayController_ || !countdownController_ || !historyStore_ || !fileRevealer_)
        return;
    captureErrors_ = std::make_unique<CaptureErrorReporter>(*toastController_, *captureService_);
    screenshots_ = std::make_unique<ScreenshotPresenter>(*historyStore_, *quickOverlayController_,
                                                         *toastController_, *fileRevealer_);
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
            Scheduler::shared()});
        scrollingCaptureFlow_->prepareForCapture = [this] { prepareForCapture(); };
    }
    textRecognition_ = std::make_unique<TextRecognitionFlow>(
        TextRecognitionFlow::Parts{*captureService_, *areaSelectionController_, *toastController_,
                                   *captureErrors_, Scheduler::shared()});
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
}

void AppDelegate::prepareForCapture() {
    // The flows close the card and hide the bar through their hook; without them the bar still
    // steps aside.
    if (captureFlows_)
        captureFlows_->prepareForCapture();
    else if (quickCaptureBarController_)
        quickCaptureBarController_->hidePanel();
}

void AppDelegate::startCaptureArea(const QString& sourceLabel) {
    if (captureFlows_)
        captureFlows_->startCaptureArea(sourceLabel);
}

void AppDelegate::startCaptureWindow() {
    if (captureFlows_)
        captureFlows_->startCaptureWindow();
}

void AppDelegate::startCaptureFullScreen(const QString& sourceLabel) {
    if (captureFlows_)
        captureFlows_->startCaptureFullScreen(sourceLabel);
}

void AppDelegate::startTimedCapture(int seconds, bool fullScreen) {
    if (captureFlows_)
        captureFlows_->startTimedCapture(seconds, fullScreen);
}

void AppDelegate::startCaptureOCR() {
    if (textRecognition_)
        textRecognition_->startCaptureOCR();
}

void AppDelegate::handleCaptureError(const std::exception_ptr& error) {
    if (captureErrors_)
        captureErrors_->handleCaptureError(error);
}

void AppDelegate::presentCapturedScreenshot(const QImage& image, const QString& sourceLabel) {
    if (screenshots_)
        screenshots_->presentCapturedScreenshot(image, sourceLabel);
}

void AppDelegate::copyHistoryItem(const CaptureHistoryItem& item) {
    if (screenshots_)
        screenshots_->copyHistoryItem(item);
}

void AppDelegate::openInAnnotator(const QImage& image) {
    if (screenshots_)
        screenshots_->openInAnnotator(image);
}

void AppDelegate::openLocalVisionAI(const QImage& image) {
    if (screenshots_)
        screenshots_->openLocalVisionAI(image);
}

void AppDelegate::pinImage(const QImage& image) {
    if (screenshots_)
        screenshots_->pinImage(image);
}

} // namespace vantorell
