#pragma once

#include "Platform/Media/MediaSample.h"

#include <QString>

#include <memory>

namespace vantorell::platform {

// The MP4 sink of one screen recording: H.264 video and up to two AAC tracks (system audio, then
// the microphone). The movie starts at the first complete screen frame; audio stamped before it
// is dropped. Samples may arrive from any thread and are never waited on: each input has a short
// queue to its own encoder thread, and a sample that finds it full is dropped and not counted.
class VideoWriterCoordinator {
public:
    struct FinishSummary {
        bool hasVideo = false;       // the file holds video and was finished
        bool hasSystemAudio = false; // system audio was written to the finished file
        bool hasMicAudio = false;    // the same for the microphone
        bool operator==(const FinishSummary&) const = default;
    };

    // Starts writing a movie of `width` x `height` pixels (even, at least 2) under the first free
    // name of `outputPath` (see RecordingFile). An audio source whose encoder cannot be opened is
    // left out. Throws MediaWriterError when the file or the video stream cannot be set up.
    // `framesPerSecond` is the rate the frames are taken at.
    VideoWriterCoordinator(const QString& outputPath, int width, int height, bool captureSystemAudio,
                           bool captureMicrophone, int framesPerSecond = 60);
    // Without finish() the recording is discarded.
    ~VideoWriterCoordinator();
    VideoWriterCoordinator(const VideoWriterCoordinator&) = delete;
    VideoWriterCoordinator& operator=(const VideoWriterCoordinator&) = delete;

    // The name the finished movie has: `outputPath`, or it with "-1", "-2", ... when taken.
    const QString& outputPath() const;
    bool hasSystemAudioInput() const;
    bool hasMicrophoneInput() const;

    // Screen frames and audio buffers as the capture stream delivers them. True when the sample
    // was taken for writing (and counted).
    bool stream(const VideoFrame& frame);
    bool stream(const AudioSampleBuffer& buffer, SampleOutputType type);
    bool handleVideoSample(const VideoFrame& frame);

    // Stops taking samples, writes what is queued and finishes the file (or removes it when no
    // frame was written). Waits for the encoders; call it off the GUI thread. A second call
    // writes nothing and reports what the first did.
    FinishSummary finish();

    // width x height x 6, kept within 4 and 18 Mb/s: the most the video may take.
    static int averageVideoBitRate(int width, int height);

private:
    struct State;
    bool handleAudioSample(const AudioSampleBuffer& buffer, int input);

    std::unique_ptr<State> d;
};

} // namespace vantorell::platform
