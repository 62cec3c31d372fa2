#include "Vantorell/Flows/CapturePresenter.h"

#include "Vantorell/Flows/CaptureErrorReporter.h"
#include "Vantorell/Services/Output/ClipboardService.h"
#include "Vantorell/Services/Output/FileRevealer.h"
#include "Vantorell/UI/AIAssistant/LocalVisionAIViewModel.h"
#include "Vantorell/UI/Annotator/AnnotatorView.h"
#include "Vantorell/UI/Common/FloatingPanel.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayCardView.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayController.h"
#include "Vantorell/UI/Toast/ToastController.h"
#include "VantorellCore/Export/ImageExporter.h"
#include "VantorellCore/History/CaptureHistoryStore.h"
#include "VantorellCore/Preferences/AppPreferences.h"
#include "VantorellCore/Preferences/RecordingOutputFormat.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStringList>

#include <algorithm>

namespace vantorell {

namespace {

const QString successSymbol = QStringLiteral("checkmark.circle.fill");
constexpr double savedRecordingSeconds = 3.6;
constexpr double stoppedEarlySeconds = 5.5;

QString fileName(const QUrl& url) {
    return QFileInfo(url.toLocalFile()).fileName();
}

// "0:22", "12:05": whole seconds, as the pill counts them.
QString minutesAndSeconds(double seconds) {
    const int whole = std::max(0, int(seconds));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

CapturePresenter::CapturePresenter(CaptureHistoryStore& history, QuickOverlayController& card,
                                   ToastController& toasts, FileRevealer& revealer,
                                   AppPreferences& preferences, Clock clock, QObject* parent)
    : QObject(parent), history_(history), card_(card), toasts_(toasts), revealer_(revealer),
      preferences_(preferences),
      clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })) {
    connect(&history_, &CaptureHistoryStore::itemsChanged, this,
            &CapturePresenter::forgetCapturesLeftOutOfHistory);
}

CapturePresenter::~CapturePresenter() = default;

QString CapturePresenter::savedTitle(const RecordingResult& result) {
    if (!result.stoppedEarlyBecause.isEmpty())
        return QStringLiteral("Recording Stopped Early");
    QStringList sources;
    if (result.capturedSystemAudio)
        sources << QStringLiteral("System Audio");
    if (result.capturedMicrophone)
        sources << QStringLiteral("Mic");
    QString title = QStringLiteral("Saved ") + displayName(result.format) + QStringLiteral(" Recording");
    if (result.soundMissing)
        sources << QStringLiteral("No Sound");
    if (!sources.isEmpty())
        title += QStringLiteral(" (") + sources.join(QStringLiteral(" + ")) + QLatin1Char(')');
    return title;
}

QString CapturePresenter::savedSubtitle(const RecordingResult& result) {
    const bool stoppedEarly = !result.stoppedEarlyBecause.isEmpty();
    QString place;
    if (result.fallbackFolder.isEmpty()) {
        place = (stoppedEarly ? QStringLiteral("as ") : QString()) + fileName(result.fileURL);
    } else {
        // Not where the user looks for it: the toast names the folder, as the user would type it.
        const QString home = QDir::homePath();
        QString folder = QDir::cleanPath(result.fallbackFolder);
        if (home != QStringLiteral("/") && (folder == home || folder.startsWith(home + QLatin1Char('/'))))
            folder = QLatin1Char('~') + folder.mid(home.size());
        place = (stoppedEarly ? QStringLiteral("in ") : QStringLiteral("In ")) + folder;
    }
    QStringList parts;
    // What was kept and where first, then why it ends there.
    if (stoppedEarly)
        parts << QStringLiteral("Kept ") + minutesAndSeconds(result.duration) + QLatin1Char(' ') + place
              << result.stoppedEarlyBecause;
    else
        parts << place;
    if (result.soundEndsEarlyAt)
        parts << QStringLiteral("Sound ends at ") + minutesAndSeconds(*result.soundEndsEarlyAt);
    return parts.join(QStringLiteral(" \u00B7 "));
}

void CapturePresenter::presentCapturedScreenshot(const QImage& image, const QString& sourceLabel) {
    // Encoding starts first, so that it runs while the history and the card are made.
    const auto capture = std::make_shared<const PresentedCapture>(image, card_.dragFolder(), encodePng);
    const CaptureHistoryItem item = history_.addScreenshot(image, sourceLabel, clock_());
    historyCaptures_.emplace_back(item.id(), capture);
    emit screenshotPresented();
    if (preferences_.autoCopyOnCapture())
        capture->copyToClipboard();
    card_.show(QuickOverlayScreenshot{image, capture}, preferences_.autoDismissOverlay(),
               preferences_.autoDismissSeconds(), cardActions(capture));
}

void CapturePresenter::presentRecording(const RecordingResult& result) {
    const auto capture = std::make_shared<const PresentedCapture>(result);
    history_.addRecording(result.fileURL, result.duration, result.thumbnail, capture->label(), clock_());
    card_.show(QuickOverlayPayload(result), preferences_.autoDismissOverlay(),
               preferences_.autoDismissSeconds(), cardActions(capture));
    const QUrl file = result.fileURL;
    // A recording that ended before the user stopped it is told in the error's colour, and for
    // longer: the user did not expect it.
    const bool stoppedEarly = !result.stoppedEarlyBecause.isEmpty();
    toasts_.show(savedTitle(result), savedSubtitle(result),
                 result.format == RecordingOutputFormat::gif ? QStringLiteral("photo.stack")
                                                             : QStringLiteral("video.fill"),
                 stoppedEarly, stoppedEarly ? stoppedEarlySeconds : savedRecordingSeconds,
                 QStringLiteral("Reveal"), [self = QPointer(this), file] {
                     if (self)
                         self->revealFile(file);
                 });
}

QuickOverlayActions CapturePresenter::cardActions(const std::shared_ptr<const PresentedCapture>& capture) {
    // One shared target for every button: the presenter weakly, the capture for as long as a
    // button may still be pressed.
    struct Target {
        QPointer<CapturePresenter> presenter;
        std::shared_ptr<const PresentedCapture> capture;
    };
    const auto target = std::make_shared<const Target>(Target{this, capture});
    QuickOverlayActions actions;
    actions.onRevealFile = [target](const QUrl& file) {
        if (target->presenter)
            target->presenter->revealFile(file);
    };
    // A recording: its file is what is copied and revealed.
    if (const std::optional<QUrl> file = capture->file()) {
        actions.onCopy = [target, file = *file] {
            target->capture->copyToClipboard();
            if (target->presenter)
                target->presenter->showCopiedToast(target->capture->label() + QStringLiteral(" File Copied"),
                                                   fileName(file));
        };
        return actions;
    }
    actions.onCopy = [target] {
        target->capture->copyToClipboard();
        if (target->presenter)
            target->presenter->showCopiedToast(QStringLiteral("Copied to Clipboard"),
                                               target->capture->label());
    };
    actions.onAnnotate = [target] {
        if (target->presenter)
            target->presenter->openInAnnotator(target->capture->image());
    };
    actions.onPin = [target] {
        if (target->presenter)
            target->presenter->pin(target->capture);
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
    return actions;
}

bool CapturePresenter::saveImageToDisk(const QImage& image, ExportFormat format) {
    return saveToDisk(format, [&image, format](const QUrl& folder, const QDateTime& date) {
        return ImageExporter::save(image, folder, format, imageFilePrefix(), date);
    });
}

bool CapturePresenter::saveToDisk(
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

void CapturePresenter::copyHistoryItem(const CaptureHistoryItem& item) {
    if (const auto* recording = std::get_if<CaptureHistoryItem::Recording>(&item.payload())) {
        ClipboardService::copyFileURL(recording->url);
        showCopiedToast(QStringLiteral("Copied Recording File"), fileName(recording->url));
        return;
    }
    captureOf(std::get<CaptureHistoryItem::Screenshot>(item.payload()).image)->copyToClipboard();
    showCopiedToast(QStringLiteral("Copied from History"), item.subtitle());
}

std::shared_ptr<const PresentedCapture> CapturePresenter::captureOf(const QImage& image) {
    // The history hands out copies of the very image it was given, which share its cache key.
    const auto kept =
        std::find_if(historyCaptures_.begin(), historyCaptures_.end(), [&image](const auto& entry) {
            return entry.second->image().cacheKey() == image.cacheKey();
        });
    if (kept != historyCaptures_.end())
        return kept->second;
    return std::make_shared<const PresentedCapture>(image, std::nullopt, encodePng);
}

void CapturePresenter::forgetCapturesLeftOutOfHistory() {
    std::erase_if(historyCaptures_, [this](const auto& entry) { return !history_.item(entry.first); });
}

void CapturePresenter::revealFile(const QUrl& file) {
    revealer_.reveal(file);
}

void CapturePresenter::openInAnnotator(const QImage& image) {
    if (windows.openAnnotator)
        windows.openAnnotator(image, annotatorActions());
}

void CapturePresenter::openLocalVisionAI(const QImage& image) {
    if (windows.openLocalVisionAI)
        windows.openLocalVisionAI(image, aiActions());
}

void CapturePresenter::pinImage(const QImage& image) {
    if (windows.pin)
        pin(captureOf(image));
}

void CapturePresenter::pin(std::shared_ptr<const PresentedCapture> capture) {
    if (windows.pin)
        windows.pin(std::move(capture), pinActions());
}

AnnotatorActions CapturePresenter::annotatorActions() {
    const QPointer<CapturePresenter> self(this);
    AnnotatorActions actions;
    actions.onCopyImage = [self](const QImage& edited) {
        ClipboardService::copyImage(edited);
        if (self)
            self->showCopiedToast(QStringLiteral("Copied Annotated Image"),
                                  PresentedCapture::pixelSizeText(edited));
    };
    actions.onSaveImage = [self](const QImage& edited, ExportFormat format) {
        return self && self->saveImageToDisk(edited, format);
    };
    actions.onAskAI = [self](const QImage& edited) {
        if (self)
            self->openLocalVisionAI(edited);
    };
    actions.onCopyColorHex = [self](const SampledPixelColor& color) {
        ClipboardService::copyText(color.hex);
        if (self)
            self->showCopiedToast(QStringLiteral("Copied ") + color.hex, color.rgbString(),
                                  QStringLiteral("eyedropper"), 2.2);
    };
    actions.onOpenHelp = [self] {
        if (self && self->windows.showQuickGuide)
            self->windows.showQuickGuide();
    };
    return actions;
}

LocalVisionAICallbacks CapturePresenter::aiActions() {
    const QPointer<CapturePresenter> self(this);
    LocalVisionAICallbacks actions;
    actions.onCopyMarkdown = [self](const QString& text) {
        ClipboardService::copyText(text);
        if (self)
            self->showCopiedToast(QStringLiteral("Copied AI Response"),
                                  QStringLiteral("Markdown copied to clipboard"), QStringLiteral("cpu"));
    };
    actions.onCopyJSON = [self](const QString& text) {
        ClipboardService::copyText(text);
        if (self)
            self->showCopiedToast(QStringLiteral("Copied Extracted JSON"),
                                  QStringLiteral("Structured JSON copied to clipboard"),
                                  QStringLiteral("curlybraces"));
    };
    actions.onOpenPreferences = [self] {
        if (self && self->windows.showPreferences)
            self->windows.showPreferences();
    };
    return actions;
}

PinnedScreenshotManager::Actions CapturePresenter::pinActions() {
    const QPointer<CapturePresenter> self(this);
    PinnedScreenshotManager::Actions actions;
    actions.onAnnotate = [self](const PresentedCapture& pinned) {
        if (self)
            self->openInAnnotator(pinned.image());
    };
    actions.onCopy = [self](const PresentedCapture& pinned) {
        pinned.copyToClipboard();
        if (self)
            self->showCopiedToast(QStringLiteral("Copied Pinned Image"),
                                  PresentedCapture::pixelSizeText(pinned.image()));
    };
    return actions;
}

void CapturePresenter::showCopiedToast(const QString& title, const QString& subtitle, const QString& symbol,
                                       double seconds) {
    toasts_.show(title, subtitle, symbol.isEmpty() ? successSymbol : symbol, false, seconds);
}

} // namespace vantorell
