#include "Platform/Media/MovieMuxer.h"

namespace vantorell::platform {

int MovieMuxer::open(const QString& path) {
    return output_.open(path);
}

bool MovieMuxer::wantsGlobalHeader() const {
    return output_.get()->oformat->flags & AVFMT_GLOBALHEADER;
}

int MovieMuxer::writeHeader() {
    const int result = avformat_write_header(output_.get(), nullptr);
    return result < 0 ? result : 0;
}

int MovieMuxer::write(AVPacket* packet, AVRational timeBase, AVStream* stream) {
    std::lock_guard lock(mutex_);
    if (failed_)
        return AVERROR(EIO);
    av_packet_rescale_ts(packet, timeBase, stream->time_base);
    packet->stream_index = stream->index;
    const int result = av_interleaved_write_frame(output_.get(), packet);
    if (result < 0)
        failed_ = true;
    return result;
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
    int result = failed_ ? AVERROR(EIO) : av_write_trailer(output_.get());
    const int closed = output_.close();
    if (result == 0)
        result = closed;
    if (result < 0)
        failed_ = true;
    return result;
}

void MovieMuxer::cancel() {
    std::lock_guard lock(mutex_);
    output_.close();
}

} // namespace vantorell::platform
