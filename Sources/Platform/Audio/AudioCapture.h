#pragma once

#include "Platform/Media/MediaSample.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

namespace vantorell::platform {

// Whether this process may record the microphone.
enum class MicrophoneAuthorization { notDetermined, authorized, denied };

// A failure of the audio server, in its own words.
class AudioCaptureError : public std::runtime_error {
public:
    explicit AudioCaptureError(const QString& description)
        : std::runtime_error(description.toStdString()), description_(description) {}
    const QString& description() const noexcept { return description_; }

private:
    QString description_;
};

// The running audio capture of one recording; stops when destroyed.
class AudioRecording {
public:
    virtual ~AudioRecording() = default;
    // Returns once the handler is no longer called.
    virtual void stop() = 0;
    // Whether the source delivering `type` was opened.
    virtual bool captures(SampleOutputType type) const = 0;
    // Waits until every open source has delivered its sound up to `moment` (on the capture clock),
    // at most `limit`, so that what was heard before a stop reaches the movie; false when one had
    // not by then. Sources that hand over their sound at once have nothing to wait for.
    virtual bool waitForSoundUntil(MediaTime /*moment*/, std::chrono::milliseconds /*limit*/) { return true; }
};

// The system's audio (what it plays) and the microphone, as 48 kHz stereo buffers stamped on the
// capture clock of the frames (steadyClockMicroseconds). Buffers arrive on a thread of the audio
// server's client, never the caller's.
class AudioCapture {
public:
    using Handler = std::function<void(const AudioSampleBuffer&, SampleOutputType)>;

    virtual ~AudioCapture() = default;

    virtual MicrophoneAuthorization microphoneAuthorization() = 0;
    // Asks the user where the system has a prompt; true when access is granted.
    virtual QCoro::Task<bool> requestMicrophoneAccess() = 0;

    // Starts the wanted sources, system audio delivered as SampleOutputType::audio and the
    // microphone as SampleOutputType::microphone. A source that cannot be opened is left out (see
    // AudioRecording::captures); throws AudioCaptureError, in the server's words, when none of
    // them can be. Talks to the audio server and waits for it (within a limit of a few seconds):
    // call it off the GUI thread.
    virtual std::unique_ptr<AudioRecording> start(bool systemAudio, bool microphone, Handler handler) = 0;
    // Keeps the audio server ready to record the system's audio, delivering nothing, for as long as
    // the result lives: a server whose outputs render what plays ahead of playing it (by as much as
    // the players buffer, a second or two for some) hands a new connection only what it renders
    // after that connection, so a recording's first moments would be missing unless the server was
    // kept rendering no further ahead than a recording takes its sound. Null where there is nothing
    // to keep ready. Talks to the server as start() does: call it off the GUI thread.
    virtual std::unique_ptr<AudioRecording> keepSystemAudioReady() { return nullptr; }

    static constexpr int sampleRate = 48000;
    static constexpr int channels = 2;
};

// For sessions without an audio server to record from: no microphone, and no source opens, so
// recordings are silent.
class NullAudioCapture final : public AudioCapture {
public:
    MicrophoneAuthorization microphoneAuthorization() override { return MicrophoneAuthorization::denied; }
    QCoro::Task<bool> requestMicrophoneAccess() override;
    std::unique_ptr<AudioRecording> start(bool systemAudio, bool microphone, Handler handler) override;
};

} // namespace vantorell::platform
