#include "Platform/Media/MovieMuxer.h"

#include <QFile>

#include <algorithm>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vantorell::platform {

int MovieMuxer::open(const QString& path) {
    path_ = path;
    return output_.open(path);
}

bool MovieMuxer::wantsGlobalHeader() const {
    return output_.get()->oformat->flags & AVFMT_GLOBALHEADER;
}

int MovieMuxer::writeHeader() {
    // Fragments: the index goes first and each stretch of at most half a second follows with its
    // own, every packet reaching the file as its stretch is cut, so that what was written up to a
    // crash or a kill plays up to shortly before it. A stretch is cut by time, whichever stream's
    // packet finds it full: key frames come seconds apart. finish() makes a movie with one index
    // of it.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    av_dict_set_int(&options, "frag_duration", fragmentDuration, 0);
    std::lock_guard lock(mutex_);
    output_.get()->flags |= AVFMT_FLAG_FLUSH_PACKETS;
    // The streams are interleaved by time, but the sound does not wait long for a picture the
    // encoder still holds (nor the reverse): left to itself the muxer keeps up to ten seconds of
    // one in memory waiting for the other, which a kill loses. Each stream's stretch in a fragment
    // carries its own start, so a stream that comes late is still placed right.
    output_.get()->max_interleave_delta = fragmentDuration;
    // A fragment has no edit list: the stream whose first packet is decoded first begins at
    // zero and the others are moved by as much. The sound encoder's priming is decoded before the
    // movie's start; so the pictures are decoded as early (shown at their own time), and whichever
    // encoder's packet comes first, both streams are moved alike. The copy finish() makes puts
    // the first frame back at zero.
    for (unsigned int i = 0; i < output_.get()->nb_streams; ++i) {
        const AVCodecParameters* parameters = output_.get()->streams[i]->codecpar;
        if (parameters->codec_type == AVMEDIA_TYPE_AUDIO && parameters->sample_rate > 0)
            lead_ = std::max<int64_t>(
                lead_, av_rescale(parameters->initial_padding, 1'000'000, parameters->sample_rate));
    }
    int result = avformat_write_header(output_.get(), &options);
    av_dict_free(&options);
    if (result >= 0) {
        avio_flush(output_.get()->pb);
        result = output_.get()->pb->error;
    }
    if (result < 0) {
        fail(result);
        cutToWhole();
        waiting_.clear();
        return result;
    }
    noteWhole();
    headerWritten_ = true;
    for (WaitingPacket& waiting : std::exchange(waiting_, {})) {
        if (failed_)
            break;
        result = writeNow(waiting.packet.get(), waiting.timeBase, waiting.stream);
    }
    return result < 0 ? result : 0;
}

int MovieMuxer::copyToPlainMovie(const QString& from, const QString& to, int* videoPackets) {
    ffmpeg::quietLogging();
    if (videoPackets)
        *videoPackets = 0;
    AVFormatContext* opened = nullptr;
    int result = avformat_open_input(&opened, QFile::encodeName(from).constData(), nullptr, nullptr);
    if (result < 0)
        return result;
    ffmpeg::InputContextPtr input(opened);
    if ((result = avformat_find_stream_info(input.get(), nullptr)) < 0)
        return result;
    ffmpeg::OutputContext output;
    if ((result = output.open(to)) < 0)
        return result;
    std::vector<int> streamFor(input->nb_streams, -1);
    int outputs = 0;
    for (unsigned int i = 0; i < input->nb_streams; ++i) {
        const AVStream* source = input->streams[i];
        const AVMediaType type = source->codecpar->codec_type;
        if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO)
            continue;
        AVStream* stream = avformat_new_stream(output.get(), nullptr);
        if (!stream || (result = avcodec_parameters_copy(stream->codecpar, source->codecpar)) < 0)
            return stream ? result : AVERROR(ENOMEM);
        stream->codecpar->codec_tag = 0;
        stream->time_base = source->time_base;
        streamFor[i] = outputs++;
    }
    if ((result = avformat_write_header(output.get(), nullptr)) < 0)
        return result;
    // Fragments cannot say where the movie begins: a stream that begins before zero (a movie of an
    // encoder that reordered frames, or the sound's priming) moved every stream later by as much.
    // The copy puts the first frame back at zero, which its index can.
    int64_t shift = 0;
    for (unsigned int i = 0; i < input->nb_streams; ++i) {
        const AVStream* source = input->streams[i];
        if (source->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && source->start_time != AV_NOPTS_VALUE) {
            shift = av_rescale_q(source->start_time, source->time_base, AV_TIME_BASE_Q);
            break;
        }
    }
    ffmpeg::PacketPtr packet(av_packet_alloc());
    if (!packet)
        return AVERROR(ENOMEM);
    int video = 0;
    // Fragments give an audio stream's first packet (the encoder's priming) the start of the
    // fragment rather than its own time; audio packets follow each other without gaps, so it is
    // held back and placed just before the packet after it.
    std::vector<ffmpeg::PacketPtr> heldAudio(output.get()->nb_streams);
    std::vector<bool> audioStarted(output.get()->nb_streams, false);
    auto writeHeld = [&](std::size_t target, const AVPacket* next) {
        AVPacket* held = heldAudio[target].get();
        if (next && next->pts != AV_NOPTS_VALUE) {
            int64_t duration = held->duration;
            if (duration <= 0) {
                const AVStream* stream = output.get()->streams[target];
                duration = av_rescale_q(stream->codecpar->frame_size,
                                        AVRational{1, stream->codecpar->sample_rate}, stream->time_base);
            }
            held->pts = next->pts - duration;
            held->dts = next->dts != AV_NOPTS_VALUE ? next->dts - duration : held->pts;
        }
        const int written = av_interleaved_write_frame(output.get(), held);
        heldAudio[target].reset();
        return written;
    };
    // A movie cut short ends in a half-written fragment: what reads whole is kept.
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        const int index = packet->stream_index;
        if (index < 0 || index >= int(streamFor.size()) || streamFor[std::size_t(index)] < 0) {
            av_packet_unref(packet.get());
            continue;
        }
        AVStream* target = output.get()->streams[streamFor[std::size_t(index)]];
        if (target->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            ++video;
        const int64_t streamShift = av_rescale_q(shift, AV_TIME_BASE_Q, input->streams[index]->time_base);
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts -= streamShift;
        if (packet->dts != AV_NOPTS_VALUE)
            packet->dts -= streamShift;
        av_packet_rescale_ts(packet.get(), input->streams[index]->time_base, target->time_base);
        packet->stream_index = target->index;
        packet->pos = -1;
        const auto targetIndex = std::size_t(target->index);
        if (target->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && !audioStarted[targetIndex]) {
            audioStarted[targetIndex] = true;
            heldAudio[targetIndex].reset(av_packet_clone(packet.get()));
            av_packet_unref(packet.get());
            if (!heldAudio[targetIndex])
                return AVERROR(ENOMEM);
            continue;
        }
        if (heldAudio[targetIndex] && (result = writeHeld(targetIndex, packet.get())) < 0)
            return result;
        result = av_interleaved_write_frame(output.get(), packet.get());
        av_packet_unref(packet.get());
        if (result < 0)
            return result;
    }
    for (std::size_t target = 0; target < heldAudio.size(); ++target)
        if (heldAudio[target] && (result = writeHeld(target, nullptr)) < 0)
            return result;
    if ((result = av_write_trailer(output.get())) < 0)
        return result;
    if ((result = output.close()) < 0)
        return result;
    if (videoPackets)
        *videoPackets = video;
    return 0;
}

int MovieMuxer::write(AVPacket* packet, AVRational timeBase, AVStream* stream) {
    std::lock_guard lock(mutex_);
    if (failed_)
        return AVERROR(EIO);
    if (!headerWritten_) {
        ffmpeg::PacketPtr kept(av_packet_clone(packet));
        if (!kept)
            return AVERROR(ENOMEM);
        waiting_.push_back(WaitingPacket{std::move(kept), timeBase, stream});
        return 0;
    }
    return writeNow(packet, timeBase, stream);
}

void MovieMuxer::endAt(int64_t time) {
    std::lock_guard lock(mutex_);
    end_ = time;
}

int MovieMuxer::writeNow(AVPacket* packet, AVRational timeBase, AVStream* stream) {
    const bool picture = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    if (packet->pts != AV_NOPTS_VALUE) {
        const int64_t shown = av_rescale_q(packet->pts, timeBase, AVRational{1, 1'000'000});
        // A picture at the end is shown; sound from it on is not heard. A picture from before one
        // written already (the closing picture after pictures past the end) would go backwards,
        // and one predicted from a picture left out would show wrong, up to the next key frame.
        if (!picture && shown >= end_)
            return 0;
        if (picture) {
            const bool key = packet->flags & AV_PKT_FLAG_KEY;
            if (shown > end_ || shown <= lastPicture_ || (pictureLeftOut_ && !key)) {
                pictureLeftOut_ = true;
                return 0;
            }
            pictureLeftOut_ = false;
            lastPicture_ = shown;
        }
    }
    av_packet_rescale_ts(packet, timeBase, stream->time_base);
    if (picture && packet->dts != AV_NOPTS_VALUE)
        packet->dts -= av_rescale_q(lead_, AVRational{1, 1'000'000}, stream->time_base);
    packet->stream_index = stream->index;
    // Each packet reaches the file as it is written (AVFMT_FLAG_FLUSH_PACKETS): a fragment is
    // whole once the call that cut it returns.
    const int result = av_interleaved_write_frame(output_.get(), packet);
    if (result < 0) {
        fail(result);
        cutToWhole();
    } else {
        noteWhole();
    }
    return result;
}

void MovieMuxer::noteWhole() {
    whole_ = avio_tell(output_.get()->pb);
}

void MovieMuxer::cutToWhole() {
    // One that cannot be cut (its folder gone) stays as written: a copy of it keeps what reads whole.
    std::ignore = ::truncate(QFile::encodeName(path_).constData(), whole_);
}

int MovieMuxer::writeEncoded(AVCodecContext* encoder, AVPacket* packet, AVStream* stream) {
    for (;;) {
        int result = avcodec_receive_packet(encoder, packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return 0;
        if (result < 0)
            return result;
        result = write(packet, encoder->time_base, stream);
        av_packet_unref(packet);
        if (result < 0)
            return result;
    }
}

int MovieMuxer::finish() {
    std::lock_guard lock(mutex_);
    // The fragmented muxer answers a finished trailer with a count, not 0.
    int result = failed_ || !headerWritten_ ? AVERROR(EIO) : std::min(av_write_trailer(output_.get()), 0);
    const int closed = output_.close();
    if (result == 0)
        result = closed;
    // The last fragment and the index are written here: a disk that fills now fails the movie as
    // one that filled on the way does.
    if (result < 0) {
        fail(result);
        cutToWhole();
    }
    return result;
}

void MovieMuxer::fail(int error) {
    int none = 0;
    error_.compare_exchange_strong(none, error);
    failed_ = true;
}

void MovieMuxer::cancel() {
    std::lock_guard lock(mutex_);
    output_.close();
}

} // namespace vantorell::platform
