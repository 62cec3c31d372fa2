#pragma once

#include "VantorellCore/Preferences/RecordingOutputFormat.h"

#include <QObject>

namespace vantorell {

// What the menus, the quick-capture bar and the recording pill show of the screen recorder:
// whether it records, in which format the current or last recording is, how long it has run and
// which audio sources it takes.
class RecorderStatus : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isRecording() const = 0;
    virtual RecordingOutputFormat activeFormat() const = 0;
    virtual double elapsedSeconds() const { return 0.0; }
    virtual bool activeSystemAudio() const { return false; }
    virtual bool activeMicrophone() const { return false; }

signals:
    // Recording, format or an audio source changed; watchers read them again.
    void recordingStateChanged();
    // The elapsed time moved on (a few times a second while recording).
    void elapsedSecondsChanged();
};

} // namespace vantorell
