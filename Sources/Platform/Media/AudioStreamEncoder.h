#pragma once

#include "Platform/Media/FFmpegHandles.h"
#include "Platform/Media/MediaSample.h"

namespace vantorell::platform {

class MovieMuxer;

// One AAC stream of a recording (48 kHz stereo, 128 kb/s), from the movie's start. Buffers of any
// PCM layout come in with their times: resampled, cut into the encoder's 1024-sample frames and
// written one after another, with silence where the source lost sound and sound it gave twice
// written once. Used by one thread.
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
    // A buffer this far from where the stream has got to leaves a gap of silence, or has its
    // overlap cut: sound the source lost or gave twice, beyond any jitter of its timestamps.
    static constexpr int64_t kGapLimit = sampleRate / 10;
    // Closer than that, a difference over this is taken up by stretching the sound by at most
    // 0.5 % until it is gone; below it the buffers just follow one another.
    static constexpr int64_t kSteeringThreshold = sampleRate / 500;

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
