#pragma once

#include "VantorellCore/Preferences/RecordingOutputFormat.h"

#include <QObject>

namespace vantorell {

// What the menus and the quick-capture bar show of the screen recorder: whether it records, and
// in which format the current or last recording is.
class RecorderStatus : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isRecording() const = 0;
    virtual RecordingOutputFormat activeFormat() const = 0;

signals:
    // Either value changed; watchers read both again.
    void recordingStateChanged();
};

} // namespace vantorell
