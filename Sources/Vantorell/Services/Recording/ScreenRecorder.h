#pragma once

#include "Platform/DesktopContent.h"
#include "Vantorell/App/RecorderControl.h"
#include "Vantorell/Services/Recording/RecordingResult.h"
#include "Vantorell/UI/RecorderStatus.h"

#include <QCoroTask>
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

class QScreen;

namespace vantorell {

// The screen recorder as the app sees it: the recording flow starts and stops it, the menus, bar,
// pill and tray icon watch its published state, and quitting finishes its file. Starting and
// stopping may fail with ScreenRecorderError, ScreenCaptureError or a platform error.
class ScreenRecorder : public RecorderStatus, public RecorderControl {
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
    };

    using RecorderStatus::RecorderStatus;

    bool isRecording() const override = 0;

    // Returns once the recording runs.
    virtual QCoro::Task<> startRecording(StartRequest request) = 0;
    // Ends the capture and finishes the file; observers see the recorder idle before this returns.
    virtual QCoro::Task<RecordingResult> stopRecording() = 0;

signals:
    // The running recording's file can no longer be written; stopRecording() keeps what was
    // written and fails with what went wrong.
    void writingFailed();
};

} // namespace vantorell
