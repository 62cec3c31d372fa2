#pragma once

#include "Platform/Media/FFmpegHandles.h"
#include "Platform/Media/FrameConverter.h"
#include "Platform/Media/MediaSample.h"

#include <limits>

namespace vantorell::platform {

class MovieMuxer;

// The H.264 stream of a recording: BGRA frames in, packets to the muxer out. Used by one thread.
class VideoStreamEncoder {
public:
    // Adds the stream to `muxer` before its header is written: constant quality, planned for
    // frames coming `framesPerSecond` times a second. Throws MediaWriterError with the video-input
    // text when no H.264 encoder can be opened.
    VideoStreamEncoder(MovieMuxer& muxer, int width, int height, int framesPerSecond);

    // Encodes one frame stamped `time` microseconds after the start of the movie. Returns 0 or
    // the error of the encoder or the muxer.
    int encode(const QImage& image, MediaTime time);
    // Writes what the encoder still holds.
    int flush();

    // The x264 speed preset: the fastest that keeps screen text sharp at our bit rates.
    static constexpr const char* preset = "veryfast";
    // The longest capture time between key frames, for frames that come slowly.
    static constexpr MediaTime keyFrameInterval = 10'000'000;
    // x264's own default quality, what a plain ffmpeg command line gets.
    static constexpr double constantRateFactor = 23.0;
    // How x264 keeps the frames it holds back to a handful (see the constructor).
    static constexpr const char* lowDelayParameters =
        "sliced-threads=1:sync-lookahead=0:rc-lookahead=3:bframes=0";

private:
    int drain();

    MovieMuxer& muxer_;
    AVStream* stream_ = nullptr;
    ffmpeg::CodecContextPtr codec_;
    FrameConverter converter_;
    ffmpeg::PacketPtr packet_;
    // The time of the latest key frame asked for or made; the first frame is always one.
    MediaTime lastKeyFrame_ = -keyFrameInterval;
    // The time of the frame encoded last.
    MediaTime lastTime_ = std::numeric_limits<MediaTime>::min();
};

} // namespace vantorell::platform
