#include "Vantorell/Services/Output/ScreenshotPresenter.h"

#include "Vantorell/Flows/CaptureErrorReporter.h"
#include "Vantorell/Services/Output/FileRevealer.h"
#include "Vantorell/Services/Output/ClipboardService.h"
#include "Vantorell/Services/Output/PresentedCapture.h"
#include "Vantorell/UI/Common/FloatingPanel.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayCardView.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayController.h"
#include "Vantorell/UI/Toast/ToastController.h"
#include "VantorellCore/Export/ImageExporter.h"
#include "VantorellCore/History/CaptureHistoryStore.h"
#include "VantorellCore/Preferences/AppPreferences.h"

#include <QFileInfo>
#include <QPointer>

namespace vantorell {

namespace {

const QString successSymbol = QStringLiteral("checkmark.circle.fill");

QString fileName(const QUrl& url) {
    return QFileInfo(url.toLocalFile()).fileName();
}

} // namespace

ScreenshotPresenter::ScreenshotPresenter(CaptureHistoryStore& history, QuickOverlayController& card,
                                         ToastController& toasts, FileRevealer& revealer,
                                         AppPreferences& preferences, Clock clock, QObject* parent)
    : QObject(parent), history_(history), card_(card), toasts_(toasts), revealer_(revealer),
      preferences_(preferences),
      clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })) {}

QString ScreenshotPresenter::pixelSizeText(const QImage& image) {
    return QStringLiteral("%1 \u00d7 %2 px").arg(image.width()).arg(image.height());
}

void ScreenshotPresenter::presentCapturedScreenshot(const QImage& image, const QString& sourceLabel) {
    // Encoding starts first, so that it runs while the history and the card are made.
    const auto capture = std::make_shared<const PresentedCapture>(image, card_.dragFolder(), encodePng);
    history_.addScreenshot(image, sourceLabel, clock_());
    emit screenshotPresented();
    if (preferences_.autoCopyOnCapture())
        capture->copyToClipboard();
    card_.show(QuickOverlayScreenshot{image, capture}, preferences_.autoDismissOverlay(),
               preferences_.autoDismissSeconds(), screenshotActions(capture));
}

QuickOverlayActions
ScreenshotPresenter::screenshotActions(const std::shared_ptr<const PresentedCapture>& capture) {
    // One shared target for every button: the presenter weakly, the capture for as long as a
    // button may still be pressed.
    struct Target {
        QPointer<ScreenshotPresenter> presenter;
        std::shared_ptr<const PresentedCapture> capture;
    };
    const auto target = std::make_shared<const Target>(Target{this, capture});
    QuickOverlayActions actions;
    actions.onCopy = [target] {
        target->capture->copyToClipboard();
        if (target->presenter)
            target->presenter->showCopiedToast(QStringLiteral("Copied to Clipboard"),
                                               pixelSizeText(target->capture->image()));
    };
    actions.onAnnotate = [target] {
        if (target->presenter)
            target->presenter->openInAnnotator(target->capture->image());
    };
    actions.onPin = [target] {
        if (target->presenter)
            target->presenter->pinImage(target->capture->image());
    };
    actions.onAskAI = [target] {
        if (target->presenter)
            target->presenter->openLocalVisionAI(target->capture->image());
    };
    actions.onSave = [target] {
        return target->presenter &&
               target->presenter->saveToDisk(
                   ExportFormat::png, [&target](const QUrl& folder, const QDateTime& date) {
                       return target->capture->save(folder, ExportFormat::png, imageFilePrefix(), date);
                   });
    };
    actions.onRevealFile = [target](const QUrl& file) {
        if (target->presenter)
            target->presenter->revealFile(file);
    };
    return actions;
}

bool ScreenshotPresenter::saveImageToDisk(const QImage& image, ExportFormat format) {
    return saveToDisk(format, [&image, format](const QUrl& folder, const QDateTime& date) {
        return ImageExporter::save(image, folder, format, imageFilePrefix(), date);
    });
}

bool ScreenshotPresenter::saveToDisk(
    ExportFormat format, const std::function<QUrl(const QUrl& folder, const QDateTime& date)>& write) {
    QUrl saved;
    try {
        saved = write(preferences_.ensureSaveFolderExists(), clock_());
    } catch (...) {
        toasts_.show(QStringLiteral("Save Failed"), CaptureErrorReporter::describe(std::current_exception()),
                     QStringLiteral("exclamationmark.triangle.fill"), true, 2.8);
        return false;
    }
    toasts_.show(QStringLiteral("Saved ") + rawValue(format).toUpper(), fileName(saved), successSymbol, false,
                 3.0, QStringLiteral("Reveal"), [self = QPointer(this), saved] {
                     if (self)
                         self->revealFile(saved);
                 });
    return true;
}

void ScreenshotPresenter::copyHistoryItem(const CaptureHistoryItem& item) {
    if (const auto* recording = std::get_if<CaptureHistoryItem::Recording>(&item.payload())) {
        ClipboardService::copyFileURL(recording->url);
        showCopiedToast(QStringLiteral("Copied Recording File"), fileName(recording->url));
        return;
    }
    const auto& screenshot = std::get<CaptureHistoryItem::Screenshot>(item.payload());
    ClipboardService::copyImage(screenshot.image);
    showCopiedToast(QStringLiteral("Copied from History"), item.subtitle());
}

void ScreenshotPresenter::revealFile(const QUrl& file) {
    revealer_.reveal(file);
}

void ScreenshotPresenter::openInAnnotator(const QImage& image) {
    if (windows.openAnnotator)
        windows.openAnnotator(image, annotatorCallbacks());
}

void ScreenshotPresenter::openLocalVisionAI(const QImage& image) {
    if (windows.openLocalVisionAI)
        windows.openLocalVisionAI(image, aiCallbacks());
}

void ScreenshotPresenter::pinImage(const QImage& image) {
    if (windows.pin)
        windows.pin(image, pinCallbacks());
}

ScreenshotPresenter::AnnotatorCallbacks ScreenshotPresenter::annotatorCallbacks() {
    const QPointer<ScreenshotPresenter> self(this);
    AnnotatorCallbacks callbacks;
    callbacks.onCopyImage = [self](const QImage& edited) {
        ClipboardService::copyImage(edited);
        if (self)
            self->showCopiedToast(QStringLiteral("Copied Annotated Image"), pixelSizeText(edited));
    };
    callbacks.onSaveImage = [self](const QImage& edited, ExportFormat format) {
        return self && self->saveImageToDisk(edited, format);
    };
    callbacks.onAskAI = [self](const QImage& edited) {
        if (self)
            self->openLocalVisionAI(edited);
    };
    callbacks.onCopyColorHex = [self](const QString& hex, const QString& rgbString) {
        ClipboardService::copyText(hex);
        if (self)
            self->showCopiedToast(QStringLiteral("Copied ") + hex, rgbString, QStringLiteral("eyedropper"),
                                  2.2);
    };
    callbacks.onOpenHelp = [self] {
        if (self && self->windows.showQuickGuide)
            self->windows.showQuickGuide();
    };
    return callbacks;
}

ScreenshotPresenter::AICallbacks ScreenshotPresenter::aiCallbacks() {
    const QPointer<ScreenshotPresenter> self(this);
    AICallbacks callbacks;
    callbacks.onCopyMarkdown = [self](const QString& text) {
        ClipboardService::copyText(text);
        if (self)
            self->showCopiedToast(QStringLiteral("Copied AI Response"),
                                  QStringLiteral("Markdown copied to clipboard"), QStringLiteral("cpu"));
    };
    callbacks.onCopyJSON = [self](const QString& text) {
        ClipboardService::copyText(text);
        if (self)
            self->showCopiedToast(QStringLiteral("Copied Extracted JSON"),
                                  QStringLiteral("Structured JSON copied to clipboard"),
                                  QStringLiteral("curlybraces"));
    };
    callbacks.onOpenPreferences = [self] {
        if (self && self->windows.showPreferences)
            self->windows.showPreferences();
    };
    return callbacks;
}

ScreenshotPresenter::PinCallbacks ScreenshotPresenter::pinCallbacks() {
    const QPointer<ScreenshotPresenter> self(this);
    PinCallbacks callbacks;
    callbacks.onAnnotate = [self](const QImage& pinned) {
        if (self)
            self->openInAnnotator(pinned);
    };
    callbacks.onCopy = [self](const QImage& pinned) {
        ClipboardService::copyImage(pinned);
        if (self)
            self->showCopiedToast(QStringLiteral("Copied Pinned Image"), pixelSizeText(pinned));
    };
    return callbacks;
}

void ScreenshotPresenter::showCopiedToast(const QString& title, const QString& subtitle,
                                          const QString& symbol, double seconds) {
    toasts_.show(title, subtitle, symbol.isEmpty() ? successSymbol : symbol, false, seconds);
}

} // namespace vantorell
