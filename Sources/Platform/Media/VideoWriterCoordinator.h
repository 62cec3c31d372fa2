#pragma once

#include "Platform/Media/MediaSample.h"

#include <QString>

#include <memory>
#include <optional>

namespace vantorell::platform {

// The MP4 sink of one screen recording: H.264 video and up to two AAC tracks (system audio, then
// the microphone). The movie starts at the first complete screen frame, or at the moment given to
// startAt() with that frame shown from then. Audio that comes before it is held for a while and
// written from the movie's start on, each buffer at its own time: a gap between buffers, and the
// time before the first, becomes silence, sound heard twice is written once. Samples may arrive
// from any thread and are never waited on: each input has a short queue to its own encoder
// thread, and a sample that finds it full is dropped and not counted.
//
// The audio tracks may be named after the frames have begun (AudioTracksLater), when the sound
// server answers: the picture is encoded meanwhile and reaches the file with the tracks.
class VideoWriterCoordinator {
public:
    struct FinishSummary {
        // The file holds video and has its name: finished, or, when writing failed on the way (a
        // full disk), kept as far as it was written (failure() says why it ends early).
        bool hasVideo = false;
        bool hasSystemAudio = false; // system audio was written to that file
        bool hasMicAudio = false;    // the same for the microphone
        bool operator==(const FinishSummary&) const = default;
    };

    // Starts writing a movie of `width` x `height` pixels (even, at least 2) under the first free
    // name of `outputPath` (see RecordingFile). An audio source whose encoder cannot be opened is
    // left out. Throws MediaWriterError when the file or the video stream cannot be set up.
    // `framesPerSecond` is the rate the frames are taken at.
    VideoWriterCoordinator(const QString& outputPath, int width, int height, bool captureSystemAudio,
                           bool captureMicrophone, int framesPerSecond = 60);
    struct AudioTracksLater {};
    // As above, with the audio tracks named later by setAudioTracks(); finish() without them makes
    // a silent movie.
    VideoWriterCoordinator(const QString& outputPath, int width, int height, AudioTracksLater,
                           int framesPerSecond = 60);
    // Without finish() the recording is discarded.
    ~VideoWriterCoordinator();
    VideoWriterCoordinator(const VideoWriterCoordinator&) = delete;
    VideoWriterCoordinator& operator=(const VideoWriterCoordinator&) = delete;

    // The name the finished movie has: `outputPath`, or it with "-1", "-2", ... when taken.
    const QString& outputPath() const;
    bool hasSystemAudioInput() const;
    bool hasMicrophoneInput() const;

    // Names the audio tracks of a writer made with AudioTracksLater, once; later calls do nothing.
    // Sound delivered before is kept for the tracks named. False when the movie could not begin
    // (failure() says why).
    bool setAudioTracks(bool captureSystemAudio, bool captureMicrophone);
    // The movie begins at `moment` (on the capture clock) when the first frame comes after it:
    // that frame is shown from `moment` on, and sound from then on is kept. Call it before the
    // first frame.
    void startAt(MediaTime moment);
    // The movie ends at `moment` (on the capture clock), when the user stopped: frames (but the
    // first) and sound that come after it are dropped, also those taken before the stop was known
    // that the encoders still hold, and the picture on screen at the stop lasts until then.
    void endAt(MediaTime moment);

    // Screen frames and audio buffers as the capture stream delivers them. True when the sample
    // was taken for writing (and counted), or, for audio before the first frame, held for it.
    bool stream(const VideoFrame& frame);
    bool stream(const AudioSampleBuffer& buffer, SampleOutputType type);
    bool handleVideoSample(const VideoFrame& frame);

    // Stops taking samples, writes what is queued and finishes the file (or removes it when no
    // frame was written). Each frame lasts until the next one; the last until the end given to
    // endAt(), or without one until the latest frame the stream marked as bringing nothing new, so
    // that a picture that stopped changing stays in the movie for as long as it was on screen. Waits for the
    // encoders; call it off the GUI thread. A second call writes nothing and reports what the first did.
    FinishSummary finish();

    // After finish(): where in the movie its sound ends, when that is well before the picture does
    // (the sound stopped coming: its server went away), the earliest of the tracks; none when the
    // sound lasts, or there is none.
    std::optional<MediaTime> soundEndsEarlyAt() const;

    // After a finish() whose movie could not take its name (its folder gone: failure() says so):
    // the movie as written, copied into `folder` under the first free name of the one it was to
    // have. Its path, or none when that fails too; the movie is let go either way.
    std::optional<QString> keepIn(const QString& folder);

    // How many of the frames taken the encoder has taken in turn (it may still hold the latest
    // back): the rest wait in the queue, and are left out should a stop before them come first.
    int framesEncoded() const;

    // What went wrong while writing, in the system's words (a full disk), or, after finish(),
    // why the movie could not take its name (its folder gone); none while all is well. The
    // writer takes no more samples once writing failed.
    std::optional<QString> failure() const;

    // The last picture closes the movie as this many frames a millisecond apart: more than an
    // H.264 encoder holds back to reorder frames.
    static constexpr int closingFrames = 5;
    // A last picture held longer than this is written again after as long, and so on.
    static constexpr MediaTime heldPictureInterval = 10'000'000;
    // Sound that ends more than this before the picture ended early (see soundEndsEarlyAt()): the sound
    // server's latency and the stop's wait for it are well within it.
    static constexpr MediaTime soundEndSlack = 1'500'000;

    // width x height x 6, kept within 4 and 18 Mb/s: the nominal average bit rate of a recording
    // of that size. The encoder spends what constant quality asks for; nothing caps it at this.
    static int averageVideoBitRate(int width, int height);

private:
    struct State;
    void begin(const QString& outputPath, int width, int height, int framesPerSecond);
    bool handleAudioSample(const AudioSampleBuffer& buffer, int input);

    std::unique_ptr<State> d;
};

} // namespace vantorell::platform
