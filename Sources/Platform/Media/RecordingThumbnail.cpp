#include "Platform/Media/RecordingThumbnail.h"

#include "Platform/Media/FFmpegHandles.h"

extern "C" {
#include <libavutil/display.h>
}

#include <QFile>
#include <QTransform>

#include <cmath>
#include <cstring>

namespace vantorell::platform {

namespace {

using namespace ffmpeg;

// Clockwise quarter turns the display matrix asks for: 0, 90, 180 or 270.
int uprightRotation(const AVStream* stream) {
    const auto* matrix =
        reinterpret_cast<const int32_t*>(av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (!matrix)
        return 0;
    const double counterClockwise = av_display_rotation_get(matrix);
    if (std::isnan(counterClockwise))
        return 0;
    const int quarterTurns = static_cast<int>(std::lround(-counterClockwise / 90.0));
    return ((quarterTurns % 4) + 4) % 4 * 90;
}

FramePtr firstFrame(AVFormatContext* input, AVStream* stream) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    CodecContextPtr decoder(codec ? avcodec_alloc_context3(codec) : nullptr);
    FramePtr frame(av_frame_alloc());
    PacketPtr packet(av_packet_alloc());
    if (!decoder || !frame || !packet || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
        return nullptr;
    decoder->thread_count = 1;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return nullptr;

    bool draining = false;
    for (;;) {
        const int received = avcodec_receive_frame(decoder.get(), frame.get());
        if (received == 0)
            return frame;
        if (received != AVERROR(EAGAIN) || draining)
            return nullptr;
        int result = av_read_frame(input, packet.get());
        while (result >= 0 && packet->stream_index != stream->index) {
            av_packet_unref(packet.get());
            result = av_read_frame(input, packet.get());
        }
        if (result < 0) {
            draining = true;
            avcodec_send_packet(decoder.get(), nullptr);
            continue;
        }
        result = avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
        if (result < 0 && result != AVERROR(EAGAIN))
            return nullptr;
    }
}

} // namespace

bool RecordingThumbnail::convertFrame(const AVFrame* frame, QImage& target) {
    if (!frame || target.isNull() || target.format() != QImage::Format_RGB32)
        return false;
    const SwsPtr scaler(sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                       target.width(), target.height(), AV_PIX_FMT_BGRA, SWS_AREA, nullptr,
                                       nullptr, nullptr));
    if (!scaler)
        return false;
    const int colorspace = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
    const int* coefficients = sws_getCoefficients(colorspace);
    sws_setColorspaceDetails(scaler.get(), coefficients, frame->color_range == AVCOL_RANGE_JPEG, coefficients,
                             1, 0, 1 << 16, 1 << 16);
    // The scaler writes whole blocks of pixels, past the end of a row whose width is not a
    // multiple of its block: into a frame of FFmpeg's own, whose rows are padded for it, and
    // from there row by row into the image. Straight into the image, it wrote over the memory
    // after the last row.
    const FramePtr scaled(av_frame_alloc());
    if (!scaled)
        return false;
    scaled->format = AV_PIX_FMT_BGRA;
    scaled->width = target.width();
    scaled->height = target.height();
    if (av_frame_get_buffer(scaled.get(), 0) < 0)
        return false;
    sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, scaled->data, scaled->linesize);
    const auto rowBytes = std::size_t(target.width()) * 4;
    for (int y = 0; y < target.height(); ++y)
        std::memcpy(target.scanLine(y), scaled->data[0] + std::ptrdiff_t(y) * scaled->linesize[0], rowBytes);
    return true;
}

QSize RecordingThumbnail::fittingSize(QSize size, QSize bound) {
    if (size.width() <= bound.width() && size.height() <= bound.height())
        return size;
    const QSize scaled = size.scaled(bound, Qt::KeepAspectRatio);
    return {std::max(1, scaled.width()), std::max(1, scaled.height())};
}

std::optional<QImage> RecordingThumbnail::generateThumbnail(const QString& path) {
    quietLogging();
    AVFormatContext* context = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_open_input(&context, name.constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    const InputContextPtr input(context);
    if (avformat_find_stream_info(context, nullptr) < 0)
        return std::nullopt;
    const int index = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return std::nullopt;
    AVStream* stream = context->streams[index];
    const FramePtr frame = firstFrame(context, stream);
    if (!frame || frame->width <= 0 || frame->height <= 0)
        return std::nullopt;

    const int rotation = uprightRotation(stream);
    const bool sideways = rotation == 90 || rotation == 270;
    const QSize upright = sideways ? QSize(frame->height, frame->width) : QSize(frame->width, frame->height);
    QSize target = fittingSize(upright);
    if (sideways)
        target.transpose();

    QImage image(target, QImage::Format_RGB32);
    if (image.isNull() || !convertFrame(frame.get(), image))
        return std::nullopt;
    if (rotation != 0)
        image = image.transformed(QTransform().rotate(rotation));
    return image;
}

} // namespace vantorell::platform
