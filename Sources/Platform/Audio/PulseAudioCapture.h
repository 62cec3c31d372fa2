#pragma once

#include "Platform/Audio/AudioCapture.h"

#include <chrono>

namespace vantorell::platform {

// Audio capture through the PulseAudio server of the session (PipeWire's Pulse server serves
// too): the default sink's monitor as system audio and the default source as microphone. The
// server records whatever plays, this application included; the application plays no sound of
// its own, so nothing needs leaving out. Pulse has no access prompt: the microphone counts as
// granted.
class PulseAudioCapture final : public AudioCapture {
public:
    MicrophoneAuthorization microphoneAuthorization() override { return MicrophoneAuthorization::authorized; }
    QCoro::Task<bool> requestMicrophoneAccess() override;
    std::unique_ptr<AudioRecording> start(bool systemAudio, bool microphone, Handler handler) override;
    std::unique_ptr<AudioRecording> keepSystemAudioReady() override;

    // The length of the buffers asked of the server.
    static constexpr int fragmentMilliseconds = 20;
    // The buffers a stream kept ready between recordings asks for: the furthest ahead a sink then
    // renders, and so the most a recording's start can miss, against the sink's wake-ups all day
    // (a sink woken every 50 ms costs the sound server half what every 20 ms does).
    static constexpr int keptReadyFragmentMilliseconds = 50;
    // How long a start waits for the server to move on while it takes the connection and opens the
    // sources (each step, from the socket to a source's stream, counts): a server that takes the
    // connection and then says nothing is given up on after this, as an absent one is at once,
    // while one that answers slowly (starved on a busy machine) is waited for.
    static constexpr std::chrono::milliseconds connectionLimit{2000};
};

} // namespace vantorell::platform
