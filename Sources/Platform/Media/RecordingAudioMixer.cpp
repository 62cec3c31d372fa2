#include "Platform/Media/RecordingAudioMixer.h"

#include "Platform/Media/FFmpegHandles.h"
#include "Platform/Media/RecordingFile.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
}

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <unistd.h>
#include <vector>

namespace vantorell::platform {

namespace {

using namespace ffmpeg;

constexpr int kSampleRate = 48000;

struct AudioTrack {
    AVStream* stream = nullptr;
    CodecContextPtr decoder;
    AVFilterContext* source = nullptr;
};

// One pass over the recording into the copy. Every step is checked; the first failure ends it.
class MixPass {
public:
    int run(const QString& recording, const QString& copy);

    // Whether the recording qualified and a copy may exist.
    bool copyStarted = false;

private:
    int openRecording(const QString& path);
    int buildFilterGraph();
    int openCopy(const QString& path);
    int decodeInto(AudioTrack& track, const AVPacket* packet);
    int encodeMixed(bool final);
    int drainEncoder();

    InputContextPtr input_;
    AVStream* videoIn_ = nullptr;
    std::vector<AudioTrack> tracks_;
    FilterGraphPtr graph_;
    AVFilterContext* sink_ = nullptr;
    OutputContext output_;
    AVStream* videoOut_ = nullptr;
    AVStream* audioOut_ = nullptr;
    CodecContextPtr encoder_;
    FramePtr frame_{av_frame_alloc()};
    PacketPtr packet_{av_packet_alloc()};
};

int MixPass::openRecording(const QString& path) {
    AVFormatContext* context = nullptr;
    const QByteArray name = QFile::encodeName(path);
    int result = avformat_open_input(&context, name.constData(), nullptr, nullptr);
    if (result < 0)
        return result;
    input_.reset(context);
    if ((result = avformat_find_stream_info(context, nullptr)) < 0)
        return result;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !videoIn_)
            videoIn_ = stream;
        else if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            tracks_.push_back(AudioTrack{stream, nullptr, nullptr});
    }
    if (!videoIn_ || tracks_.size() < 2)
        return AVERROR_STREAM_NOT_FOUND;
    for (AudioTrack& track : tracks_) {
        const AVCodec* codec = avcodec_find_decoder(track.stream->codecpar->codec_id);
        track.decoder.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
        if (!track.decoder)
            return AVERROR_DECODER_NOT_FOUND;
        if ((result = avcodec_parameters_to_context(track.decoder.get(), track.stream->codecpar)) < 0)
            return result;
        track.decoder->pkt_timebase = track.stream->time_base;
        if ((result = avcodec_open2(track.decoder.get(), codec, nullptr)) < 0)
            return result;
    }
    return 0;
}

int MixPass::buildFilterGraph() {
    graph_.reset(avfilter_graph_alloc());
    if (!graph_)
        return AVERROR(ENOMEM);
    graph_->nb_threads = 1;
    // Each track is stretched over the movie's time line by its own timestamps (a late start is
    // padded with silence), then the tracks are summed as they are: a mixer, not an average.
    QByteArray description;
    QByteArray mixInputs;
    AVFilterInOut* outputs = nullptr;
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        AudioTrack& track = tracks_[i];
        char layout[64] = {};
        av_channel_layout_describe(&track.decoder->ch_layout, layout, sizeof layout);
        const QByteArray arguments =
            QByteArray("time_base=") + QByteArray::number(track.stream->time_base.num) + '/' +
            QByteArray::number(track.stream->time_base.den) +
            ":sample_rate=" + QByteArray::number(track.decoder->sample_rate) +
            ":sample_fmt=" + av_get_sample_fmt_name(track.decoder->sample_fmt) + ":channel_layout=" + layout;
        const QByteArray name = "in" + QByteArray::number(static_cast<qulonglong>(i));
        int result =
            avfilter_graph_create_filter(&track.source, avfilter_get_by_name("abuffer"), name.constData(),
                                         arguments.constData(), nullptr, graph_.get());
        if (result < 0) {
            avfilter_inout_free(&outputs);
            return result;
        }
        AVFilterInOut* link = avfilter_inout_alloc();
        if (!link) {
            avfilter_inout_free(&outputs);
            return AVERROR(ENOMEM);
        }
        link->name = av_strdup(name.constData());
        link->filter_ctx = track.source;
        link->pad_idx = 0;
        link->next = outputs;
        outputs = link;
        description += "[" + name + "]aresample=async=1:first_pts=0[a" +
                       QByteArray::number(static_cast<qulonglong>(i)) + "];";
        mixInputs += "[a" + QByteArray::number(static_cast<qulonglong>(i)) + "]";
    }
    description += mixInputs + "amix=inputs=" + QByteArray::number(static_cast<qulonglong>(tracks_.size())) +
                   ":duration=longest:normalize=0,aformat=sample_fmts=s16:sample_rates=48000:channel_layouts="
                   "stereo,aformat=sample_fmts=fltp[out]";

    int result = avfilter_graph_create_filter(&sink_, avfilter_get_by_name("abuffersink"), "out", nullptr,
                                              nullptr, graph_.get());
    AVFilterInOut* inputs = avfilter_inout_alloc();
    if (result >= 0 && !inputs)
        result = AVERROR(ENOMEM);
    if (result >= 0) {
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink_;
        inputs->pad_idx = 0;
        inputs->next = nullptr;
        result = avfilter_graph_parse_ptr(graph_.get(), description.constData(), &inputs, &outputs, nullptr);
    }
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (result < 0)
        return result;
    return avfilter_graph_config(graph_.get(), nullptr);
}

int MixPass::openCopy(const QString& path) {
    int result = output_.open(path);
    if (result < 0)
        return result;
    AVFormatContext* context = output_.get();

    videoOut_ = avformat_new_stream(context, nullptr);
    if (!videoOut_)
        return AVERROR(ENOMEM);
    if ((result = avcodec_parameters_copy(videoOut_->codecpar, videoIn_->codecpar)) < 0)
        return result;
    videoOut_->codecpar->codec_tag = 0;
    videoOut_->time_base = videoIn_->time_base;

    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    encoder_.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
    audioOut_ = avformat_new_stream(context, nullptr);
    if (!encoder_ || !audioOut_)
        return AVERROR_ENCODER_NOT_FOUND;
    encoder_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder_->sample_rate = kSampleRate;
    encoder_->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
    encoder_->bit_rate = RecordingAudioMixer::mixedBitRate;
    encoder_->time_base = {1, kSampleRate};
    if (context->oformat->flags & AVFMT_GLOBALHEADER)
        encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((result = avcodec_open2(encoder_.get(), codec, nullptr)) < 0)
        return result;
    if ((result = avcodec_parameters_from_context(audioOut_->codecpar, encoder_.get())) < 0)
        return result;
    audioOut_->time_base = encoder_->time_base;
    av_buffersink_set_frame_size(sink_, static_cast<unsigned>(encoder_->frame_size));

    result = avformat_write_header(context, nullptr);
    return result < 0 ? result : 0;
}

int MixPass::decodeInto(AudioTrack& track, const AVPacket* packet) {
    int result = avcodec_send_packet(track.decoder.get(), packet);
    if (result < 0 && result != AVERROR_EOF)
        return result;
    for (;;) {
        result = avcodec_receive_frame(track.decoder.get(), frame_.get());
        if (result == AVERROR(EAGAIN))
            return 0;
        if (result == AVERROR_EOF)
            return av_buffersrc_add_frame(track.source, nullptr);
        if (result < 0)
            return result;
        frame_->pts = frame_->best_effort_timestamp;
        result = av_buffersrc_add_frame(track.source, frame_.get());
        av_frame_unref(frame_.get());
        if (result < 0)
            return result;
    }
}

int MixPass::encodeMixed(bool final) {
    for (;;) {
        int result = av_buffersink_get_frame(sink_, frame_.get());
        if (result == AVERROR(EAGAIN))
            return 0;
        if (result == AVERROR_EOF)
            break;
        if (result < 0)
            return result;
        frame_->pts = av_rescale_q(frame_->pts, av_buffersink_get_time_base(sink_), encoder_->time_base);
        result = avcodec_send_frame(encoder_.get(), frame_.get());
        av_frame_unref(frame_.get());
        if (result < 0 || (result = drainEncoder()) < 0)
            return result;
    }
    if (!final)
        return 0;
    const int result = avcodec_send_frame(encoder_.get(), nullptr);
    return result < 0 ? result : drainEncoder();
}

int MixPass::drainEncoder() {
    for (;;) {
        int result = avcodec_receive_packet(encoder_.get(), packet_.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return 0;
        if (result < 0)
            return result;
        av_packet_rescale_ts(packet_.get(), encoder_->time_base, audioOut_->time_base);
        packet_->stream_index = audioOut_->index;
        result = av_interleaved_write_frame(output_.get(), packet_.get());
        if (result < 0)
            return result;
    }
}

int MixPass::run(const QString& recording, const QString& copy) {
    if (!frame_ || !packet_)
        return AVERROR(ENOMEM);
    int result = openRecording(recording);
    if (result < 0)
        return result;
    copyStarted = true;
    ::unlink(QFile::encodeName(copy).constData());
    if ((result = buildFilterGraph()) < 0 || (result = openCopy(copy)) < 0)
        return result;

    while ((result = av_read_frame(input_.get(), packet_.get())) >= 0) {
        AVStream* stream = input_->streams[packet_->stream_index];
        if (stream == videoIn_) {
            av_packet_rescale_ts(packet_.get(), videoIn_->time_base, videoOut_->time_base);
            packet_->stream_index = videoOut_->index;
            packet_->pos = -1;
            result = av_interleaved_write_frame(output_.get(), packet_.get());
        } else {
            result = 0;
            for (AudioTrack& track : tracks_) {
                if (track.stream == stream)
                    result = decodeInto(track, packet_.get());
            }
            if (result >= 0)
                result = encodeMixed(false);
        }
        av_packet_unref(packet_.get());
        if (result < 0)
            return result;
    }
    if (result != AVERROR_EOF)
        return result;
    for (AudioTrack& track : tracks_) {
        if ((result = decodeInto(track, nullptr)) < 0)
            return result;
    }
    if ((result = encodeMixed(true)) < 0)
        return result;
    if ((result = av_write_trailer(output_.get())) < 0)
        return result;
    return output_.close();
}

} // namespace

QString RecordingAudioMixer::mixedCopyPath(const QString& path) {
    const QFileInfo info(path);
    return info.absolutePath() + QStringLiteral("/.") + info.completeBaseName() +
           QStringLiteral("-mixed.mp4");
}

bool RecordingAudioMixer::mixAudioTracksIntoSingleTrackIfPossible(const QString& path) {
    quietLogging();
    const QString copy = mixedCopyPath(path);
    const QByteArray copyName = QFile::encodeName(copy);
    int result = 0;
    bool copyStarted = false;
    {
        MixPass pass;
        result = pass.run(path, copy);
        copyStarted = pass.copyStarted;
    }
    if (result < 0) {
        if (copyStarted)
            ::unlink(copyName.constData());
        return false;
    }
    // On the disk before it takes the recording's place, so that a power loss leaves one of the two.
    if (!RecordingFile::syncToDisk(copy)) {
        ::unlink(copyName.constData());
        return false;
    }
    // The complete copy stays beside the recording when it cannot take its place.
    if (std::rename(copyName.constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    RecordingFile::syncToDisk(path);
    return true;
}

} // namespace vantorell::platform
