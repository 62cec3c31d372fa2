#pragma once

#include "Vantorell/UI/RecorderStatus.h"

namespace vantorell::testing {

// A recorder state the test sets by hand.
class TestRecorderStatus : public RecorderStatus {
public:
    bool isRecording() const override { return recording_; }
    RecordingOutputFormat activeFormat() const override { return format_; }

    void set(bool recording, RecordingOutputFormat format = RecordingOutputFormat::mp4) {
        recording_ = recording;
        format_ = format;
        emit recordingStateChanged();
    }

private:
    bool recording_ = false;
    RecordingOutputFormat format_ = RecordingOutputFormat::mp4;
};

} // namespace vantorell::testing
