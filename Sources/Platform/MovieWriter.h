#pragma once

#include "Platform/Media/MediaSample.h"
#include "Platform/Media/VideoWriterCoordinator.h"

#include <QString>

#include <optional>

namespace vantorell::platform {

// One MP4 recording being written, as the media module hands it out: frames and audio go in from
// the capture threads, and finishing completes the file.
class MovieWriter {
public:
    using FinishSummary = VideoWriterCoordinator::FinishSummary;

    virtual ~MovieWriter() = default;

    // The sources a movie has audio tracks for.
    struct AudioTracks {
        bool systemAudio = false;
        bool microphone = false;
    };

    virtual const QString& outputPath() const = 0;
    // Names the audio tracks of a writer opened without them, once the sound server has answered;
    // see VideoWriterCoordinator::setAudioTracks.
    virtual bool setAudioTracks(AudioTracks tracks) = 0;
    // See VideoWriterCoordinator::startAt.
    virtual void startAt(MediaTime moment) = 0;
    // See VideoWriterCoordinator::endAt.
    virtual void endAt(MediaTime moment) = 0;
    // False when the sample was dropped.
    virtual bool stream(const VideoFrame& frame) = 0;
    virtual bool stream(const AudioSampleBuffer& buffer, SampleOutputType type) = 0;
    // Completes the file (or removes it when it holds no video); the writer takes no more samples.
    virtual FinishSummary finish() = 0;
    // What went wrong while writing, in the system's words; see VideoWriterCoordinator::failure.
    virtual std::optional<QString> failure() const = 0;
    // See VideoWriterCoordinator::soundEndsEarlyAt.
    virtual std::optional<MediaTime> soundEndsEarlyAt() const = 0;
    // A movie that could not take its name put into `folder`; see VideoWriterCoordinator::keepIn.
    virtual std::optional<QString> keepIn(const QString& folder) = 0;
};

} // namespace vantorell::platform
