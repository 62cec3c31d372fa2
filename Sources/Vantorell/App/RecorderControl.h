#pragma once

#include <QCoroTask>

namespace vantorell {

// What quitting needs of the screen recorder: whether a recording runs, and a way to finish its
// file before the process ends.
class RecorderControl {
public:
    virtual ~RecorderControl() = default;

    virtual bool isRecording() const = 0;
    // Stops the running recording and finishes its file as the stop command does, without
    // showing anything. Completes once the file is final; throws when it could not be finished.
    virtual QCoro::Task<> finishRecording() = 0;
};

} // namespace vantorell
