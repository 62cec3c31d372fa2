#include "TestAudioCapture.h"

#include <QCoroTimer>

#include <chrono>
#include <utility>

namespace vantorell::testing {

namespace {

class TestAudioRecording final : public platform::AudioRecording {
public:
    explicit TestAudioRecording(TestAudioCapture& capture) : capture_(capture) {}
    ~TestAudioRecording() override { stop(); }
    void stop() override {
        capture_.running = false;
        capture_.handler = {};
    }
    bool captures(platform::SampleOutputType type) const override {
        return type == platform::SampleOutputType::audio ? capture_.startedSystemAudio
                                                         : capture_.startedMicrophone;
    }

private:
    TestAudioCapture& capture_;
};

// Counts itself among the capture's kept ones while it lives and is not stopped.
class TestAudioReadiness final : public platform::AudioRecording {
public:
    explicit TestAudioReadiness(std::atomic<int>& kept) : kept_(kept) { ++kept_; }
    ~TestAudioReadiness() override { stop(); }
    void stop() override {
        if (!std::exchange(stopped_, true))
            --kept_;
    }
    bool captures(platform::SampleOutputType type) const override {
        return type == platform::SampleOutputType::audio;
    }

private:
    std::atomic<int>& kept_;
    bool stopped_ = false;
};

} // namespace

std::unique_ptr<platform::AudioRecording> TestAudioCapture::keepSystemAudioReady() {
    ++readinessRequests;
    return std::make_unique<TestAudioReadiness>(keptReady);
}

QCoro::Task<bool> TestAudioCapture::requestMicrophoneAccess() {
    ++authorizationPrompts;
    while (holdPrompt)
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    co_return promptAnswer;
}

std::unique_ptr<platform::AudioRecording> TestAudioCapture::start(bool systemAudio, bool microphone,
                                                                  Handler sampleHandler) {
    ++starts;
    if (auto failure = std::exchange(startFailure, std::nullopt))
        throw platform::AudioCaptureError(*failure);
    startedSystemAudio = systemAudio && systemAudioOpens;
    startedMicrophone = microphone && microphoneOpens;
    if (!startedSystemAudio && !startedMicrophone)
        throw platform::AudioCaptureError(
            QStringLiteral("The audio source could not be opened: No such entity"));
    running = true;
    handler = std::move(sampleHandler);
    return std::make_unique<TestAudioRecording>(*this);
}

} // namespace vantorell::testing
