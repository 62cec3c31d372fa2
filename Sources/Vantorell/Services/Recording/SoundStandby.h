#pragma once

#include "Platform/Audio/AudioCapture.h"
#include "Platform/Media/MediaSample.h"

#include <QFuture>

#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace vantorell {

namespace platform {
class MovieWriter;
}

// The sound server's connection for a recording, made before it starts: as the record selection
// opens. A sink hands its monitor what it plays as it renders it, ahead of playing it by as much as
// the players buffer (a second or two for some), and what it rendered before a connection never
// reaches that connection; so the sound of a recording's first moments comes only to a connection
// made a while before. Until the recording's writer is there the latest moments of sound are held;
// then they and all that follows go to it, where the movie's start cuts them.
class SoundStandby : public std::enable_shared_from_this<SoundStandby> {
public:
    SoundStandby(bool systemAudio, bool microphone);
    ~SoundStandby();
    SoundStandby(const SoundStandby&) = delete;
    SoundStandby& operator=(const SoundStandby&) = delete;

    // The capture to connect through, and what keeps it (none for one that outlives the standby).
    using Capture = std::pair<platform::AudioCapture*, std::shared_ptr<platform::AudioCapture>>;
    // Connects to the server on the pool, through the capture `resolve` gives there. A source that
    // does not open is left out; a capture that cannot be had connects nothing. The standby must
    // be held by a shared pointer: the connection keeps it while it is made.
    void connect(std::function<Capture()> resolve);
    // Done once connect() has had its answer, whatever it was.
    QFuture<void> connected() const { return connecting_; }
    bool wants(bool systemAudio, bool microphone) const {
        return systemAudio == systemAudio_ && microphone == microphone_;
    }

    // The sources that opened; after connected().
    bool captures(platform::SampleOutputType type) const;
    // The running capture, for the recording that takes it over (and stops it); none when no
    // source opened or it was closed.
    std::unique_ptr<platform::AudioRecording> takeRecording();
    bool takesMicrophone() const { return microphone_; }
    // From now on the sound goes to `writer`: first what is held, oldest first.
    void attach(std::shared_ptr<platform::MovieWriter> writer);
    // The recording is over: its capture, taken with takeRecording(), comes back, and the sound is
    // held again for the next one.
    void detach(std::unique_ptr<platform::AudioRecording> recording);
    // Ends the connection, also one still being made, without waiting for it.
    void close();

    // How much of the latest sound is held until a writer takes it: more than the time from the
    // selection's press to the writer's opening, and a buffer's latency.
    static constexpr platform::MediaTime heldTime = 3'000'000;

private:
    void deliver(const platform::AudioSampleBuffer& buffer, platform::SampleOutputType type);

    const bool systemAudio_;
    const bool microphone_;
    QFuture<void> connecting_;

    mutable std::mutex lock_;
    bool closed_ = false;
    // Declared before the recording it made, so that it goes after it.
    std::shared_ptr<platform::AudioCapture> capture_;
    std::unique_ptr<platform::AudioRecording> recording_;
    std::shared_ptr<platform::MovieWriter> writer_;
    struct Held {
        platform::AudioSampleBuffer buffer;
        platform::SampleOutputType type;
    };
    std::deque<Held> held_;
    // Serialises delivery to the writer, so that held sound goes before what follows it.
    std::mutex deliveryLock_;
};

} // namespace vantorell
