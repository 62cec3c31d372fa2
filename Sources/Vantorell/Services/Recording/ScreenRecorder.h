#pragma once

#include "Platform/DesktopContent.h"
#include "Platform/Media/MediaSample.h"
#include "Vantorell/Services/Recording/RecordingResult.h"
#include "VantorellCore/Preferences/RecordingOutputFormat.h"

#include <QCoroTask>
#include <QObject>
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

class QScreen;

namespace vantorell {

// The screen recorder as the app sees it: the recording flow starts and stops it, the menus, bar,
// pill and tray icon watch its published state (whether it records, in which format the current
// or last recording is, how long it has run and which audio sources it takes), and quitting
// finishes its file. Starting and stopping may fail with ScreenRecorderError, ScreenCaptureError
// or a platform error.
class ScreenRecorder : public QObject {
    Q_OBJECT
public:
    struct StartRequest {
        QScreen* screen = nullptr;
        // In the screen's own points, origin at its top left; none records the whole screen.
        std::optional<QRect> localCropRect;
        QString saveFolder;
        RecordingOutputFormat format = RecordingOutputFormat::mp4;
        bool captureSystemAudio = false;
        bool captureMicrophone = false;
        // Windows to leave out of the picture; when empty, all of this app's own windows are.
        std::vector<platform::WindowId> excludedWindowIDs;
        // When the user started the recording, on the capture clock (steadyClockMicroseconds);
        // none for the moment of the call. The recording, its file and its elapsed time count
        // from then, its first picture shown from then on.
        std::optional<platform::MediaTime> startedAt;
    };

    using QObject::QObject;

    virtual bool isRecording() const = 0;
    virtual RecordingOutputFormat activeFormat() const = 0;
    virtual double elapsedSeconds() const { return 0.0; }
    virtual bool activeSystemAudio() const { return false; }
    virtual bool activeMicrophone() const { return false; }

    // Gets ready in the background, once the application has launched, what a recording needs
    // long before its press, whenever that comes.
    virtual void prepareAtLaunch() {}
    // Gets ready, without holding up the caller, for a start that may come soon: the record
    // command calls it as its selection opens.
    virtual void prepareToRecord() {}
    // The selection closed without a start: what was got ready for it goes.
    virtual void cancelPreparation() {}
    // Returns once the recording runs.
    virtual QCoro::Task<> startRecording(StartRequest request) = 0;
    // The user stopped at `moment` (on the capture clock) while the start was still under way
    // (or about to be called), or just before the stop that follows: the recording ends there,
    // although the stop itself comes once it runs.
    virtual void endAt(platform::MediaTime moment) { (void)moment; }
    // Ends the capture and finishes the file; observers see the recorder idle before this returns.
    virtual QCoro::Task<RecordingResult> stopRecording() = 0;
    // Stops the running recording and finishes its file as the stop command does, without
    // showing anything, for quitting. Completes once the file is final; throws when it could not
    // be finished.
    virtual QCoro::Task<> finishRecording() = 0;

signals:
    // Recording, format or an audio source changed; watchers read them again.
    void recordingStateChanged();
    // The elapsed time moved on (a few times a second while recording).
    void elapsedSecondsChanged();
    // The running recording's file can no longer be written; stopRecording() keeps what was
    // written and fails with what went wrong.
    void writingFailed();
};

} // namespace vantorell
