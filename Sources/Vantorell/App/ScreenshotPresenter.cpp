#include "Vantorell/App/ScreenshotPresenter.h"

#include "Vantorell/App/CaptureErrorReporter.h"
#include "Vantorell/App/FileRevealer.h"
#include "Vantorell/Services/ClipboardService.h"
#include "Vantorell/UI/Common/FloatingPanel.h"
#include "Vantorell/UI/QuickOverlayCardView.h"
#include "Vantorell/UI/QuickOverlayController.h"
#include "Vantorell/UI/Toast/ToastController.h"
#include "VantorellCore/Export/ImageExporter.h"
#include "VantorellCore/History/CaptureHistoryStore.h"
#include "VantorellCore/Preferences/AppPreferences.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

namespace vantorell {

namespace {

const QString successSymbol = QStringLiteral("checkmark.circle.fill");

void copyText(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

void copyFileURL(const QUrl& url) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    auto* data = new QMimeData;
    data->setUrls({url});
    clipboard->setMimeData(data);
}

QString fileName(const QUrl& url) {
    return QFileInfo(url.toLocalFile()).fileName();
}

} // namespace

ScreenshotPresenter::ScreenshotPresenter(CaptureHistoryStore& history, QuickOverlayController& card,
                                         ToastController& toasts, FileRevealer& revealer, Clock clock,
                                         QObject* parent)
    : QObject(parent), history_(history), card_(card), toasts_(toasts), revealer_(revealer),
      clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })) {}

QString ScreenshotPresenter::pixelSizeText(const QImage& image) {
    return QStringLiteral("%1 \u00d7 %2 px").arg(image.width()).arg(image.height());
}

void ScreenshotPresenter::presentCapturedScreenshot(const QImage& image, const QString& sourceLabel) {
    history_.addScreenshot(image, sourceLabel, clock_());
    emit screenshotPresented();
    AppPreferences& preferences = AppPreferences::shared();
    if (preferences.autoCopyOnCapture())
        ClipboardService::copyImage(image);
    card_.show(QuickOverlayScreenshot{image}, preferences.autoDismissOverlay(),
               preferences.autoDismissSeconds(), screenshotActions(image));
}

QuickOverlayActions ScreenshotPresenter::screenshotActions(const QImage& image) {
    const QPointer<ScreenshotPresenter> self(this);
    QuickOverlayActions actions;
    actions.onCopy = [self, image] {
        ClipboardService::copyImage(image);
        if (self)
            self->showCopiedToast(QStringLiteral("Copied to Clipboard"), pixelSizeText(image));
    };
    actions.onAnnotate = [self, image] {
        if (self)
            self->openInAnnotator(image);
    };
    actions.onPin = [self, image] {
        if (self)
            self->pinImage(image);
    };
    actions.onAskAI = [self, image] {
        if (self)
            self->openLocalVisionAI(image);
    };
    actions.onSave = [self, image] { return self && self->saveImageToDisk(image, ExportFormat::png); };
    actions.onRevealFile = [self](const QUrl& file) {
        if (self)
            self->revealFile(file);
    };
    actions.onDismiss = [] {};
    return actions;
}

bool ScreenshotPresenter::saveImageToDisk(const QImage& image, ExportFormat format) {
    QUrl saved;
    try {
        const QUrl folder = AppPreferences::shared().ensureSaveFolderExists();
        saved = ImageExporter::save(image, folder, format, imageFilePrefix(), clock_());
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
        copyFileURL(recording->url);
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
        copyText(hex);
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
        copyText(text);
        if (self)
            self->showCopiedToast(QStringLiteral("Copied AI Response"),
                                  QStringLiteral("Markdown copied to clipboard"), QStringLiteral("cpu"));
    };
    callbacks.onCopyJSON = [self](const QString& text) {
        copyText(text);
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
