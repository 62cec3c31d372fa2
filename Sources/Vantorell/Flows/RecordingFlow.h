#pragma once

#include "Vantorell/Services/Recording/RecordingResult.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayActions.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace vantorell {

class AccessibilityPermissionService;
class AppPreferences;
class CaptureHistoryStore;
class CaptureStage;
class FileRevealer;
class QuickOverlayController;
class RecordingHUDCoordinator;
class RecordingPillController;
class ScreenRecorder;
class ToastController;

// Where the recording flow is. A recording is started and stopped by one command, which must not
// start a second recording while the first is still starting, nor stop one that has not begun.
enum class RecordingPhase { idle, starting, recording, stopping };

// Records an area or a whole display to MP4 or GIF: the record command checks the permission and
// opens the selection with the recording options; the start shows the pill (the one window left
// out of the picture), the click and key aids when asked for, and starts the recorder; the stop
// takes the pill and aids away at once and, once the file is finished, adds it to the history,
// shows it on the card and says so in a toast.
//
// The command given while a recording is starting is kept and stops the recording as soon as it
// runs (or is dropped when it fails to start); commands given while it stops are ignored.
class RecordingFlow : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // The pause between the pill appearing and the recorder starting, so that the pill is mapped
    // and has a window to leave out.
    static constexpr std::chrono::milliseconds pillSettleDelay{80};

    struct Parts {
        ScreenRecorder& recorder;
        RecordingPillController& pill;
        RecordingHUDCoordinator& hud;
        AccessibilityPermissionService& accessibility;
        AppPreferences& preferences;
        CaptureHistoryStore& history;
        QuickOverlayController& card;
        ToastController& toasts;
        FileRevealer& revealer;
    };

    // `clock` dates the history entries; the wall clock without one.
    RecordingFlow(CaptureStage& stage, Parts parts, Clock clock = {}, QObject* parent = nullptr);
    // Shows the tray icon in its recording or idle look; set by the owner.
    std::function<void(bool)> updateStatusIcon;

    // Stops the running recording, or prepares and opens the record-mode selection.
    void toggleRecording();
    // Starts recording `screen`, or the `localCropRect` of it (in its own points, origin at its
    // top left). Ignored unless the flow is idle.
    void beginRecording(QScreen* screen, std::optional<QRect> localCropRect);
    // Takes the pill and aids away and finishes the file; during the start, the stop is kept
    // for when the recording runs.
    void stopRecordingFlow();

    RecordingPhase phase() const { return phase_; }

    // "MP4" or "GIF".
    static QString formatLabel(RecordingOutputFormat format);
    // "Saved MP4 Recording (System Audio + Mic)"; the sources are those written into the file.
    static QString savedTitle(const RecordingResult& result);
    // The card's buttons for a finished recording: copy its file URL, reveal it; nothing else.
    QuickOverlayActions recordingActions(const RecordingResult& result);

signals:
    void phaseChanged(RecordingPhase phase);

private:
    QCoro::Task<> selectThenRecord();
    QCoro::Task<> runStart(QPointer<QScreen> screen, std::optional<QRect> localCropRect);
    QCoro::Task<> runStop();
    void failStart(const std::exception_ptr& error);
    void finishStop(const RecordingResult& result);
    void setPhase(RecordingPhase phase);
    void setStatusIcon(bool isRecording);

    CaptureStage& stage_;
    Parts parts_;
    Clock clock_;
    RecordingPhase phase_ = RecordingPhase::idle;
    // A stop asked for while the recording was starting.
    bool stopPending_ = false;
};

} // namespace vantorell
