#pragma once

#include "Platform/Media/FFmpegHandles.h"
#include "Platform/Media/MediaSample.h"

namespace vantorell::platform {

class MovieMuxer;

// One AAC stream of a recording (48 kHz stereo, 128 kb/s), from the movie's start. Buffers of any
// PCM layout come in, each placed at its own time: resampled, cut into the encoder's 1024-sample
// frames, with silence where the source gave nothing and sound it gave twice written once. Used by
// one thread.
class AudioStreamEncoder {
public:
    // Adds the stream to `muxer` before its header is written; false from `isOpen()` when the
    // encoder cannot be opened (the source is then left out).
    explicit AudioStreamEncoder(MovieMuxer& muxer);
    bool isOpen() const { return stream_ != nullptr; }

    // Encodes `buffer`, whose first sample lies `time` microseconds after the movie's start (before
    // it when negative: that part is left out).
    int encode(const AudioSampleBuffer& buffer, MediaTime time);
    int flush();

    static constexpr int sampleRate = 48000;
    static constexpr int bitRate = 128000;
    // How far a buffer's time may stray from where the stream has got to before a gap is filled
    // or an overlap cut: 10 ms, above the jitter of audio servers' timestamps.
    static constexpr int64_t kTimingTolerance = sampleRate / 100;

private:
    int configureResampler(const AudioSampleBuffer& buffer);
    int encodeQueued(bool final);
    int writeSilence(int64_t samples);
    int drain();

    MovieMuxer& muxer_;
    AVStream* stream_ = nullptr;
    ffmpeg::CodecContextPtr codec_;
    ffmpeg::FramePtr frame_;
    ffmpeg::PacketPtr packet_;
    ffmpeg::SwrPtr resampler_;
    ffmpeg::FifoPtr fifo_;
    AudioSampleFormat inputFormat_ = AudioSampleFormat::s16;
    int inputRate_ = 0;
    int inputChannels_ = 0;
    int64_t nextPts_ = AV_NOPTS_VALUE;
};

} // namespace vantorell::platform
