#include "Platform/Media/AudioStreamEncoder.h"

#include "Platform/Media/MovieMuxer.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace vantorell::platform {

AudioStreamEncoder::AudioStreamEncoder(MovieMuxer& muxer)
    : muxer_(muxer), frame_(av_frame_alloc()), packet_(av_packet_alloc()) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    codec_.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!codec_ || !frame_ || !packet_)
        return;
    AVCodecContext* context = codec_.get();
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->sample_rate = sampleRate;
    context->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
    context->bit_rate = bitRate;
    context->time_base = {1, sampleRate};
    if (muxer.wantsGlobalHeader())
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(context, codec, nullptr) < 0)
        return;
    fifo_.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, context->frame_size * 4));
    if (!fifo_)
        return;
    AVStream* stream = avformat_new_stream(muxer.context(), nullptr);
    if (!stream || avcodec_parameters_from_context(stream->codecpar, context) < 0)
        return;
    stream->time_base = context->time_base;
    stream_ = stream;
}

int AudioStreamEncoder::configureResampler(const AudioSampleBuffer& buffer) {
    if (resampler_ && buffer.format == inputFormat_ && buffer.sampleRate == inputRate_ &&
        buffer.channels == inputChannels_)
        return 0;
    AVChannelLayout inputLayout{};
    av_channel_layout_default(&inputLayout, buffer.channels);
    SwrContext* resampler = nullptr;
    int result =
        swr_alloc_set_opts2(&resampler, &codec_->ch_layout, AV_SAMPLE_FMT_FLTP, sampleRate, &inputLayout,
                            buffer.format == AudioSampleFormat::s16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLT,
                            buffer.sampleRate, 0, nullptr);
    av_channel_layout_uninit(&inputLayout);
    resampler_.reset(resampler);
    if (result < 0 || (result = swr_init(resampler)) < 0) {
        resampler_.reset();
        return result;
    }
    inputFormat_ = buffer.format;
    inputRate_ = buffer.sampleRate;
    inputChannels_ = buffer.channels;
    return 0;
}

int AudioStreamEncoder::encode(const AudioSampleBuffer& buffer, MediaTime time) {
    const int frames = buffer.frameCount();
    if (frames <= 0 || buffer.sampleRate <= 0)
        return 0;
    int result = configureResampler(buffer);
    if (result < 0)
        return result;
    // Where this buffer belongs against where the stream has got to. The first one is placed
    // exactly: silence before it, or what came before the movie's start cut off. After it the
    // buffers follow one another as they came; a small difference (a sound card's clock running
    // apart from the system's) is taken up slowly by stretching the sound, and only a large one (sound
    // the source lost, or gave twice) becomes silence or is cut.
    const int64_t start = av_rescale_rnd(time, sampleRate, 1'000'000, AV_ROUND_NEAR_INF);
    const bool first = nextPts_ == AV_NOPTS_VALUE;
    if (first)
        nextPts_ = 0;
    const int64_t written =
        nextPts_ + av_audio_fifo_size(fifo_.get()) + swr_get_delay(resampler_.get(), sampleRate);
    const int64_t difference = start - written;
    const int64_t limit = first ? 0 : kGapLimit;
    int64_t skip = 0;
    if (difference > limit) {
        if ((result = writeSilence(difference)) < 0)
            return result;
    } else if (difference < -limit) {
        skip = -difference;
    } else if (std::abs(difference) > kSteeringThreshold) {
        const int64_t most = sampleRate / 200;
        if ((result = swr_set_compensation(resampler_.get(), int(std::clamp(difference, -most, most)),
                                           sampleRate)) < 0)
            return result;
    }

    const int capacity = swr_get_out_samples(resampler_.get(), frames);
    if (capacity < 0)
        return capacity;
    uint8_t** planes = nullptr;
    result = av_samples_alloc_array_and_samples(&planes, nullptr, 2, capacity, AV_SAMPLE_FMT_FLTP, 0);
    if (result < 0)
        return result;
    const uint8_t* input[1] = {reinterpret_cast<const uint8_t*>(buffer.data.constData())};
    const int converted = swr_convert(resampler_.get(), planes, capacity, input, frames);
    if (converted < 0) {
        result = converted;
    } else if (skip < converted) {
        const auto offset = std::size_t(skip) * sizeof(float);
        void* kept[2] = {planes[0] + offset, planes[1] + offset};
        result = av_audio_fifo_write(fifo_.get(), kept, converted - int(skip));
    } else {
        result = 0;
    }
    av_freep(&planes[0]);
    av_freep(&planes);
    return result < 0 ? result : encodeQueued(false);
}

int AudioStreamEncoder::writeSilence(int64_t samples) {
    constexpr int kChunk = 4096;
    std::vector<float> zeros(std::size_t(std::min<int64_t>(samples, kChunk)), 0.0f);
    while (samples > 0) {
        const int count = int(std::min<int64_t>(samples, kChunk));
        void* planes[2] = {zeros.data(), zeros.data()};
        int result = av_audio_fifo_write(fifo_.get(), planes, count);
        if (result < 0 || (result = encodeQueued(false)) < 0)
            return result;
        samples -= count;
    }
    return 0;
}

int AudioStreamEncoder::flush() {
    if (resampler_) {
        const int pending = swr_get_out_samples(resampler_.get(), 0);
        if (pending > 0) {
            uint8_t** planes = nullptr;
            int result =
                av_samples_alloc_array_and_samples(&planes, nullptr, 2, pending, AV_SAMPLE_FMT_FLTP, 0);
            if (result < 0)
                return result;
            const int converted = swr_convert(resampler_.get(), planes, pending, nullptr, 0);
            if (converted > 0)
                result = av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(planes), converted);
            av_freep(&planes[0]);
            av_freep(&planes);
            if (result < 0)
                return result;
        }
    }
    int result = encodeQueued(true);
    if (result < 0)
        return result;
    result = avcodec_send_frame(codec_.get(), nullptr);
    return result < 0 ? result : drain();
}

int AudioStreamEncoder::encodeQueued(bool final) {
    const int frameSize = codec_->frame_size;
    while (av_audio_fifo_size(fifo_.get()) >= frameSize || (final && av_audio_fifo_size(fifo_.get()) > 0)) {
        const int samples = std::min(frameSize, av_audio_fifo_size(fifo_.get()));
        av_frame_unref(frame_.get());
        frame_->nb_samples = samples;
        frame_->format = AV_SAMPLE_FMT_FLTP;
        frame_->sample_rate = sampleRate;
        int result = av_channel_layout_copy(&frame_->ch_layout, &codec_->ch_layout);
        if (result < 0 || (result = av_frame_get_buffer(frame_.get(), 0)) < 0)
            return result;
        if (av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame_->data), samples) != samples)
            return AVERROR(EIO);
        frame_->pts = nextPts_;
        nextPts_ += samples;
        result = avcodec_send_frame(codec_.get(), frame_.get());
        if (result < 0 || (result = drain()) < 0)
            return result;
    }
    return 0;
}

int AudioStreamEncoder::drain() {
    return muxer_.writeEncoded(codec_.get(), packet_.get(), stream_);
}

} // namespace vantorell::platform
