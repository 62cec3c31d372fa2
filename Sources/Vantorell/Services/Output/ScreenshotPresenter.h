#pragma once

#include "Vantorell/Services/Output/PresentedCapture.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayActions.h"
#include "VantorellCore/Export/ExportFormat.h"

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace vantorell {

class AppPreferences;
class CaptureHistoryItem;
class CaptureHistoryStore;
class FileRevealer;
class QuickOverlayController;
class ToastController;

// Where every screenshot ends up, and everything the user can do with it afterwards: the history
// entry, the automatic copy, the card and its buttons, saving, and the copies that the annotator,
// the AI window and pinned panels ask for. Each user action ends in one toast.
//
// Every callback handed out holds the image it acts on and this object weakly: once this object
// is gone a copy still reaches the clipboard, and nothing else happens.
class ScreenshotPresenter : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // What the annotator window calls back with.
    struct AnnotatorCallbacks {
        std::function<void(const QImage&)> onCopyImage;
        // Returns whether the file was written.
        std::function<bool(const QImage&, ExportFormat)> onSaveImage;
        std::function<void(const QImage&)> onAskAI;
        // The sampled colour as "#RRGGBB" and as "RGB(r, g, b)".
        std::function<void(const QString& hex, const QString& rgbString)> onCopyColorHex;
        std::function<void()> onOpenHelp;
    };
    // What the AI assistant window calls back with.
    struct AICallbacks {
        std::function<void(const QString&)> onCopyMarkdown;
        std::function<void(const QString&)> onCopyJSON;
        std::function<void()> onOpenPreferences;
    };
    // What a pinned panel calls back with; both receive the pinned image.
    struct PinCallbacks {
        std::function<void(const QImage&)> onAnnotate;
        std::function<void(const QImage&)> onCopy;
    };
    // The windows a screenshot can be opened in. One left empty opens nothing.
    struct Windows {
        std::function<void(const QImage&, const AnnotatorCallbacks&)> openAnnotator;
        std::function<void(const QImage&, const AICallbacks&)> openLocalVisionAI;
        std::function<void(const QImage&, const PinCallbacks&)> pin;
        std::function<void()> showQuickGuide;
        std::function<void()> showPreferences;
    };

    // The file-name prefix of every saved screenshot.
    static QString imageFilePrefix() { return QStringLiteral("Vantorell"); }

    // `clock` gives the time for history entries and file names; the wall clock without one.
    ScreenshotPresenter(CaptureHistoryStore& history, QuickOverlayController& card, ToastController& toasts,
                        FileRevealer& revealer, AppPreferences& preferences, Clock clock = {},
                        QObject* parent = nullptr);

    Windows windows;
    // Encodes every presented screenshot's PNG, once per screenshot.
    PresentedCapture::PngEncoder encodePng = PresentedCapture::standardPngEncoder();

    // Starts the capture's encoding, then the history entry, screenshotPresented(), the automatic
    // copy when the settings ask for it, and the card. Shows no toast; the only file written is
    // the card's drag file, off the GUI thread.
    void presentCapturedScreenshot(const QImage& image, const QString& sourceLabel);
    // The card's buttons for `capture`: copy and save are served from its encoding.
    QuickOverlayActions screenshotActions(const std::shared_ptr<const PresentedCapture>& capture);

    // Writes `image` into the save folder under a new time-stamped name and says so in a toast,
    // or shows "Save Failed" with the reason. Returns whether the file was written.
    bool saveImageToDisk(const QImage& image, ExportFormat format);
    void copyHistoryItem(const CaptureHistoryItem& item);
    void revealFile(const QUrl& file);

    void openInAnnotator(const QImage& image);
    void openLocalVisionAI(const QImage& image);
    void pinImage(const QImage& image);

    AnnotatorCallbacks annotatorCallbacks();
    AICallbacks aiCallbacks();
    PinCallbacks pinCallbacks();

    // "1920 × 1080 px".
    static QString pixelSizeText(const QImage& image);

signals:
    // A screenshot was added to the history; "Open Last Capture in Annotator" becomes usable.
    void screenshotPresented();

private:
    // Writes through `write` into the save folder, then the toast of either outcome.
    bool saveToDisk(ExportFormat format,
                    const std::function<QUrl(const QUrl& folder, const QDateTime& date)>& write);
    void showCopiedToast(const QString& title, const QString& subtitle, const QString& symbol = {},
                         double seconds = 2.8);

    CaptureHistoryStore& history_;
    QuickOverlayController& card_;
    ToastController& toasts_;
    FileRevealer& revealer_;
    AppPreferences& preferences_;
    Clock clock_;
};

} // namespace vantorell
