#include "Platform/Media/VideoStreamEncoder.h"

#include "Platform/Media/MediaWriterError.h"
#include "Platform/Media/MovieMuxer.h"

#include <algorithm>

extern "C" {
#include <libavutil/opt.h>
}

namespace vantorell::platform {

namespace {

constexpr AVRational kMicroseconds{1, 1'000'000};

} // namespace

VideoStreamEncoder::VideoStreamEncoder(MovieMuxer& muxer, int width, int height, int framesPerSecond)
    : muxer_(muxer), converter_(QSize(width, height)), packet_(av_packet_alloc()) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    stream_ = codec ? avformat_new_stream(muxer.context(), nullptr) : nullptr;
    codec_.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!stream_ || !codec_ || !packet_)
        throw MediaWriterError(MediaWriterError::cannotAttachVideoInput());

    AVCodecContext* context = codec_.get();
    context->width = width;
    context->height = height;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    // Variable frame rate: every frame keeps its own capture time; the stream's rate is the hint
    // the encoder plans with.
    context->time_base = kMicroseconds;
    context->framerate = {std::max(framesPerSecond, 1), 1};
    // Constant quality, as a plain ffmpeg command line encodes: still text costs little and busy
    // content gets what it needs. No bit-rate ceiling: x264's buffer model starves text of quality
    // far below any ceiling, and key frames are placed by x264 itself (every 250 frames at most,
    // or at a change of scene); both cost a third more file for less quality.
    context->bit_rate = 0;
    // As many encoding threads as x264 finds useful for the machine; libavcodec's default is one.
    context->thread_count = 0;
    context->color_range = AVCOL_RANGE_MPEG;
    context->color_primaries = AVCOL_PRI_BT709;
    context->color_trc = AVCOL_TRC_BT709;
    context->colorspace = AVCOL_SPC_BT709;
    if (muxer.wantsGlobalHeader())
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(context->priv_data, "profile", "high", 0);
    av_opt_set(context->priv_data, "preset", preset, 0);
    av_opt_set_double(context->priv_data, "crf", constantRateFactor, 0);
    // The key frames asked for below start a clean stretch, as x264's own do.
    av_opt_set_int(context->priv_data, "forced-idr", 1, 0);
    // x264 hands a frame out only once it has taken so many after it: the frames it plans with,
    // those its threads work on and those it reorders. Frames come as the screen changes, a few a
    // second when little does, so each frame held back is that much of the recording a crash or a
    // kill loses: threads share each frame rather than take one each, the plan looks a few frames
    // ahead, and frames are not reordered. Reordered frames would also be decoded before the first
    // one is shown, which a fragmented movie cannot say: its first picture would be shown late.
    av_opt_set(context->priv_data, "x264-params", lowDelayParameters, 0);
    if (avcodec_open2(context, codec, nullptr) < 0 ||
        avcodec_parameters_from_context(stream_->codecpar, context) < 0)
        throw MediaWriterError(MediaWriterError::cannotAttachVideoInput());
    stream_->time_base = kMicroseconds;
}

int VideoStreamEncoder::encode(const QImage& image, MediaTime time) {
    AVCodecContext* context = codec_.get();
    AVFrame* frame = converter_.convert(image);
    if (!frame)
        return AVERROR(EINVAL);
    frame->pts = time;
    // x264 counts frames between key frames; when frames come slowly (a still screen sends only
    // its changes) a key frame is asked for after that much capture time, so that a player can
    // still seek in the movie.
    // A frame from before one encoded already (the closing picture of a movie whose encoder took
    // frames past its end before the end was known) starts afresh: the frames it would be
    // predicted from are not written.
    if (time - lastKeyFrame_ >= keyFrameInterval || time <= lastTime_) {
        frame->pict_type = AV_PICTURE_TYPE_I;
        lastKeyFrame_ = std::max(lastKeyFrame_, time);
    } else {
        frame->pict_type = AV_PICTURE_TYPE_NONE;
    }
    lastTime_ = time;
    const int result = avcodec_send_frame(context, frame);
    return result < 0 ? result : drain();
}

int VideoStreamEncoder::flush() {
    const int result = avcodec_send_frame(codec_.get(), nullptr);
    return result < 0 ? result : drain();
}

int VideoStreamEncoder::drain() {
    AVCodecContext* context = codec_.get();
    AVPacket* packet = packet_.get();
    for (;;) {
        int result = avcodec_receive_packet(context, packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return 0;
        if (result < 0)
            return result;
        // x264's own key frames count as much as the ones asked for.
        if ((packet->flags & AV_PKT_FLAG_KEY) && packet->pts != AV_NOPTS_VALUE)
            lastKeyFrame_ =
                std::max(lastKeyFrame_, av_rescale_q(packet->pts, context->time_base, kMicroseconds));
        result = muxer_.write(packet, context->time_base, stream_);
        av_packet_unref(packet);
        if (result < 0)
            return result;
    }
}

} // namespace vantorell::platform
