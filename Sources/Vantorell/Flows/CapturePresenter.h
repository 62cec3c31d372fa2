#pragma once

#include "Vantorell/Services/Output/PresentedCapture.h"
#include "Vantorell/Services/Recording/RecordingResult.h"
#include "Vantorell/UI/Pinned/PinnedScreenshotManager.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayActions.h"
#include "VantorellCore/Export/ExportFormat.h"

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vantorell {

class AppPreferences;
class CaptureHistoryItem;
class CaptureHistoryStore;
class FileRevealer;
class QuickOverlayController;
class ToastController;
struct AnnotatorActions;
struct LocalVisionAICallbacks;

// Where every screenshot and recording ends up, and everything the user can do with it
// afterwards: the history entry, the automatic copy, the card and its buttons, saving, and the
// copies that the history, the annotator, the AI window and pinned panels ask for. Each user
// action ends in one toast. Every copy of a capture is served from its one PresentedCapture.
//
// Every action handed out holds what it acts on and this object weakly: once this object is gone
// a copy still reaches the clipboard, and nothing else happens.
class CapturePresenter : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // The windows a screenshot can be opened in, each given the actions of its own kind. One left
    // empty opens nothing.
    struct Windows {
        std::function<void(const QImage&, const AnnotatorActions&)> openAnnotator;
        std::function<void(const QImage&, const LocalVisionAICallbacks&)> openLocalVisionAI;
        std::function<void(std::shared_ptr<const PresentedCapture>, const PinnedScreenshotManager::Actions&)>
            pin;
        std::function<void()> showQuickGuide;
        std::function<void()> showPreferences;
    };

    // The file-name prefix of every saved screenshot.
    static QString imageFilePrefix() { return QStringLiteral("Vantorell"); }

    // `clock` gives the time for history entries and file names; the wall clock without one.
    CapturePresenter(CaptureHistoryStore& history, QuickOverlayController& card, ToastController& toasts,
                     FileRevealer& revealer, AppPreferences& preferences, Clock clock = {},
                     QObject* parent = nullptr);
    ~CapturePresenter() override;

    Windows windows;
    // Encodes every presented screenshot's PNG, once per screenshot.
    PresentedCapture::PngEncoder encodePng = PresentedCapture::standardPngEncoder();

    // Starts the capture's encoding, then the history entry, screenshotPresented(), the automatic
    // copy when the settings ask for it, and the card. Shows no toast; the only file written is
    // the card's drag file, off the GUI thread.
    void presentCapturedScreenshot(const QImage& image, const QString& sourceLabel);
    // The history entry of a finished recording, its card, and the toast that names its file and
    // offers to reveal it.
    void presentRecording(const RecordingResult& result);
    // The card's buttons for `capture`: a screenshot's are served from its encoding; a
    // recording's copy its file URL and reveal it, and do nothing else.
    QuickOverlayActions cardActions(const std::shared_ptr<const PresentedCapture>& capture);

    // Writes `image` into the save folder under a new time-stamped name and says so in a toast,
    // or shows "Save Failed" with the reason. Returns whether the file was written.
    bool saveImageToDisk(const QImage& image, ExportFormat format);
    void copyHistoryItem(const CaptureHistoryItem& item);
    void revealFile(const QUrl& file);

    void openInAnnotator(const QImage& image);
    void openLocalVisionAI(const QImage& image);
    // Pins the screenshot `image` belongs to: the capture it was presented as while the history
    // holds it, else a capture made for the pin.
    void pinImage(const QImage& image);
    void pin(std::shared_ptr<const PresentedCapture> capture);

    AnnotatorActions annotatorActions();
    LocalVisionAICallbacks aiActions();
    PinnedScreenshotManager::Actions pinActions();

    // "Saved MP4 Recording (System Audio + Mic)"; the sources are those written into the file.
    // "Recording Stopped Early" for one whose writing failed before the user stopped it.
    static QString savedTitle(const RecordingResult& result);
    // The file's name; for a file the save folder could not take, the folder it went to instead
    // ("In ~/.cache/Vantorell"). For one that stopped early, what was kept, where and why ("Kept
    // 0:22 as Vantorell-Recording-….mp4 · No space left on device"); and when its sound ends well
    // before its picture, where ("Sound ends at 0:03").
    static QString savedSubtitle(const RecordingResult& result);

signals:
    // A screenshot was added to the history; "Open Last Capture in Annotator" becomes usable.
    void screenshotPresented();

private:
    // The capture a history screenshot was presented as, or a new one of `image`.
    std::shared_ptr<const PresentedCapture> captureOf(const QImage& image);
    void forgetCapturesLeftOutOfHistory();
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
    // The screenshots of the history entries, for copies and pins made from the history.
    std::vector<std::pair<QUuid, std::shared_ptr<const PresentedCapture>>> historyCaptures_;
};

} // namespace vantorell
