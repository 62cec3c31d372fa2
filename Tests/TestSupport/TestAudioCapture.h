#pragma once

#include "Platform/Audio/AudioCapture.h"

#include <atomic>
#include <optional>

namespace vantorell::testing {

// An audio capture made of data: the microphone's authorisation and the answer to its prompt as a
// test sets them, the sources a recording started, and the running recording's handler, through
// which a test delivers buffers as the audio server's thread would.
class TestAudioCapture final : public platform::AudioCapture {
public:
    platform::MicrophoneAuthorization authorization = platform::MicrophoneAuthorization::authorized;
    bool promptAnswer = true;
    // The prompt waits for the user while this holds.
    bool holdPrompt = false;
    // The next start fails with this.
    std::optional<QString> startFailure;
    // Sources that will not open; a start with only these fails.
    bool systemAudioOpens = true;
    bool microphoneOpens = true;

    int authorizationPrompts = 0;
    int starts = 0;
    bool startedSystemAudio = false;
    bool startedMicrophone = false;
    bool running = false;
    Handler handler;
    // How often it was asked to keep the system's audio ready, and how many of those are kept
    // (asked off the GUI thread).
    std::atomic<int> readinessRequests = 0;
    std::atomic<int> keptReady = 0;

    platform::MicrophoneAuthorization microphoneAuthorization() override { return authorization; }
    QCoro::Task<bool> requestMicrophoneAccess() override;
    std::unique_ptr<platform::AudioRecording> start(bool systemAudio, bool microphone,
                                                    Handler handler) override;
    std::unique_ptr<platform::AudioRecording> keepSystemAudioReady() override;
};

} // namespace vantorell::testing
