#pragma once

#include "Platform/Media/MediaSample.h"
#include "Vantorell/Services/Recording/RecordingResult.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QString>

#include <functional>
#include <optional>

namespace vantorell {

class AccessibilityPermissionService;
class AppPreferences;
class CapturePresenter;
class CaptureStage;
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
// takes the pill and aids away at once and, once the file is finished, hands it to the presenter
// (the history, the card and the toast that names it).
//
// The command given while a recording is starting is kept and stops the recording as soon as it
// runs (or is dropped when it fails to start); commands given while it stops are ignored.
class RecordingFlow : public QObject {
    Q_OBJECT
public:
    struct Parts {
        ScreenRecorder& recorder;
        RecordingPillController& pill;
        RecordingHUDCoordinator& hud;
        AccessibilityPermissionService& accessibility;
        AppPreferences& preferences;
        CapturePresenter& presenter;
        ToastController& toasts;
    };

    RecordingFlow(CaptureStage& stage, Parts parts, QObject* parent = nullptr);
    // Shows the tray icon in its recording or idle look; set by the owner.
    std::function<void(bool)> updateStatusIcon;

    // Stops the running recording, or prepares and opens the record-mode selection. A stop ends
    // the recording at `commandedAt` (the user's command on the capture clock; none for now).
    void toggleRecording(std::optional<platform::MediaTime> commandedAt = std::nullopt);
    // Starts recording `screen`, or the `localCropRect` of it (in its own points, origin at its
    // top left), counted from `startedAt` (the user's start on the capture clock; none for now).
    // Ignored unless the flow is idle.
    void beginRecording(QScreen* screen, std::optional<QRect> localCropRect,
                        std::optional<platform::MediaTime> startedAt = std::nullopt);
    // Takes the pill and aids away and finishes the file; during the start, the stop is kept
    // for when the recording runs. The file ends at `stoppedAt` (on the capture clock; none for now).
    void stopRecordingFlow(std::optional<platform::MediaTime> stoppedAt = std::nullopt);

    RecordingPhase phase() const { return phase_; }

signals:
    void phaseChanged(RecordingPhase phase);

private:
    QCoro::Task<> selectThenRecord();
    QCoro::Task<> runStart(QPointer<QScreen> screen, std::optional<QRect> localCropRect,
                           std::optional<platform::MediaTime> startedAt);
    QCoro::Task<> runStop();
    void failStart(const std::exception_ptr& error);
    void setPhase(RecordingPhase phase);
    void setStatusIcon(bool isRecording);

    CaptureStage& stage_;
    Parts parts_;
    RecordingPhase phase_ = RecordingPhase::idle;
    // A stop asked for while the recording was starting.
    bool stopPending_ = false;
};

} // namespace vantorell
