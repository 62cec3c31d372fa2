#pragma once

#include "Vantorell/Services/Recording/ScreenRecorder.h"
#include "VantorellCore/Support/Scheduler.h"

#include <exception>
#include <functional>
#include <stdexcept>
#include <vector>

namespace vantorell::testing {

// A recorder whose state the test sets by hand and whose start, stop and finish take as long on
// the test's clock, and fail, as the test says.
class TestScreenRecorder : public ScreenRecorder {
public:
    bool isRecording() const override { return recording_; }
    RecordingOutputFormat activeFormat() const override { return format_; }
    double elapsedSeconds() const override { return elapsed_; }
    bool activeSystemAudio() const override { return systemAudio_; }
    bool activeMicrophone() const override { return microphone_; }

    void set(bool recording, RecordingOutputFormat format = RecordingOutputFormat::mp4) {
        recording_ = recording;
        format_ = format;
        emit recordingStateChanged();
    }
    void setAudio(bool systemAudio, bool microphone) {
        systemAudio_ = systemAudio;
        microphone_ = microphone;
        emit recordingStateChanged();
    }
    void setElapsed(double seconds) {
        elapsed_ = seconds;
        emit elapsedSecondsChanged();
    }

    QCoro::Task<> startRecording(StartRequest request) override {
        starts.push_back(request);
        if (onStart)
            onStart();
        co_await Scheduler::shared().sleepFor(startTakes);
        if (startError)
            std::rethrow_exception(startError);
        set(true, request.format);
        setAudio(request.captureSystemAudio,
                 request.captureMicrophone && request.format == RecordingOutputFormat::mp4);
    }
    void endAt(platform::MediaTime moment) override { endings.push_back(moment); }
    QCoro::Task<RecordingResult> stopRecording() override {
        ++stopCalls;
        endingsAtStop.push_back(endings.size());
        const bool wasRecording = recording_;
        set(false, format_);
        setAudio(false, false);
        co_await Scheduler::shared().sleepFor(stopTakes);
        if (!wasRecording)
            throw std::runtime_error("not recording");
        if (stopError)
            std::rethrow_exception(stopError);
        // A copy: the task's result is moved out, and the test reads `result` again.
        RecordingResult finished = result;
        co_return finished;
    }
    QCoro::Task<> finishRecording() override {
        ++finishCalls;
        co_await Scheduler::shared().sleepFor(finishTakes);
        recording_ = false;
        if (finishFails)
            throw std::runtime_error("the disk is full");
    }

    std::vector<StartRequest> starts;
    // Called as each start begins, before anything of it runs.
    std::function<void()> onStart;
    Millis startTakes{0};
    std::exception_ptr startError;
    int stopCalls = 0;
    // The moments endAt() was given, and how many there were at each stop.
    std::vector<platform::MediaTime> endings;
    std::vector<std::size_t> endingsAtStop;
    Millis stopTakes{0};
    std::exception_ptr stopError;
    RecordingResult result;
    int finishCalls = 0;
    Millis finishTakes{0};
    bool finishFails = false;

private:
    bool recording_ = false;
    RecordingOutputFormat format_ = RecordingOutputFormat::mp4;
    double elapsed_ = 0.0;
    bool systemAudio_ = false;
    bool microphone_ = false;
};

} // namespace vantorell::testing
