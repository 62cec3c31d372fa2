#include "MediaTestFiles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <thread>

namespace vantorell::platform::media_testing {

QImage syntheticFrame(int width, int height, int index, QColor desktop) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(desktop);
    QPainter painter(&image);
    const QRect window(width / 8, height / 8, width * 3 / 4, height * 3 / 4);
    painter.fillRect(window, Qt::white);
    const int lineHeight = std::max(4, height / 40);
    for (int y = window.top() + lineHeight - (index * 2) % lineHeight; y < window.bottom(); y += lineHeight) {
        const int length = window.width() * (3 + (y / lineHeight + index / 8) % 5) / 8;
        painter.fillRect(window.left() + lineHeight, y, length, lineHeight / 2, QColor(30, 30, 30));
    }
    const int block = std::max(8, width / 16);
    painter.fillRect((index * 7) % std::max(1, width - block), height - block * 2, block, block,
                     QColor(230, 60, 40));
    return image;
}

AudioSampleBuffer sineBuffer(double frequency, int firstFrame, int frames, MediaTime time, int sampleRate,
                             int channels, AudioSampleFormat format) {
    AudioSampleBuffer buffer;
    buffer.format = format;
    buffer.sampleRate = sampleRate;
    buffer.channels = channels;
    buffer.presentationTime = time;
    const int bytes = format == AudioSampleFormat::s16 ? 2 : 4;
    buffer.data.resize(static_cast<qsizetype>(frames) * channels * bytes);
    for (int i = 0; i < frames; ++i) {
        const double value = 0.4 * std::sin(2 * std::numbers::pi * frequency * (firstFrame + i) / sampleRate);
        for (int c = 0; c < channels; ++c) {
            const qsizetype at = (static_cast<qsizetype>(i) * channels + c) * bytes;
            if (format == AudioSampleFormat::s16) {
                const auto sample = static_cast<int16_t>(std::lround(value * 32767));
                std::memcpy(buffer.data.data() + at, &sample, sizeof sample);
            } else {
                const auto sample = static_cast<float>(value);
                std::memcpy(buffer.data.data() + at, &sample, sizeof sample);
            }
        }
    }
    return buffer;
}

bool offerUntilTaken(const std::function<bool()>& offer) {
    for (int attempt = 0; attempt < 5000; ++attempt) {
        if (offer())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

RecordingCounts feed(VideoWriterCoordinator& writer, const RecordingPlan& plan) {
    constexpr int kAudioFrames = 960;
    constexpr MediaTime kNever = std::numeric_limits<MediaTime>::max();
    const MediaTime end = plan.clockStart + static_cast<MediaTime>(plan.seconds * 1e6);
    const MediaTime frameStep = 1'000'000 / plan.fps;
    const MediaTime audioStep = kAudioFrames * 1'000'000LL / 48000;
    auto due = [end](MediaTime time) { return time < end ? time : kNever; };

    RecordingCounts counts;
    MediaTime nextFrame = plan.clockStart;
    MediaTime nextSystem = plan.systemAudio ? plan.clockStart : kNever;
    MediaTime nextMic = plan.microphone ? plan.clockStart + plan.microphoneDelay : kNever;
    int frameIndex = 0;
    int systemFrames = 0;
    int micFrames = 0;
    for (;;) {
        const MediaTime now = std::min({due(nextFrame), due(nextSystem), due(nextMic)});
        if (now == kNever)
            break;
        if (now == due(nextFrame)) {
            const VideoFrame frame{syntheticFrame(plan.width, plan.height, frameIndex++), now,
                                   FrameStatus::complete};
            if (offerUntilTaken([&] { return writer.stream(frame); }))
                ++counts.frames;
            nextFrame += frameStep;
        } else if (now == due(nextSystem)) {
            const auto buffer = sineBuffer(440, systemFrames, kAudioFrames, now);
            if (offerUntilTaken([&] { return writer.stream(buffer, SampleOutputType::audio); }))
                counts.systemAudioFrames += kAudioFrames;
            systemFrames += kAudioFrames;
            nextSystem += audioStep;
        } else {
            const auto buffer = sineBuffer(1000, micFrames, kAudioFrames, now);
            if (offerUntilTaken([&] { return writer.stream(buffer, SampleOutputType::microphone); }))
                counts.microphoneFrames += kAudioFrames;
            micFrames += kAudioFrames;
            nextMic += audioStep;
        }
    }
    return counts;
}

std::vector<StreamInfo> readStreams(const QString& path) {
    std::vector<StreamInfo> streams;
    AVFormatContext* context = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_open_input(&context, name.constData(), nullptr, nullptr) < 0)
        return streams;
    if (avformat_find_stream_info(context, nullptr) >= 0) {
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            const AVStream* stream = context->streams[i];
            const AVCodecParameters* codec = stream->codecpar;
            StreamInfo info;
            info.type = codec->codec_type;
            info.codecId = codec->codec_id;
            info.profile = codec->profile;
            info.format = codec->format;
            info.width = codec->width;
            info.height = codec->height;
            info.sampleRate = codec->sample_rate;
            info.channels = codec->ch_layout.nb_channels;
            info.bitRate = codec->bit_rate;
            info.startTimeUs = stream->start_time == AV_NOPTS_VALUE
                                   ? 0
                                   : av_rescale_q(stream->start_time, stream->time_base, {1, 1'000'000});
            streams.push_back(info);
        }
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(context, packet) >= 0) {
            StreamInfo& info = streams[static_cast<std::size_t>(packet->stream_index)];
            info.packets.emplace_back(reinterpret_cast<const char*>(packet->data), packet->size);
            const AVStream* stream = context->streams[packet->stream_index];
            info.packetTimesUs.push_back(av_rescale_q(packet->pts, stream->time_base, {1, 1'000'000}));
            info.keyPackets.push_back(packet->flags & AV_PKT_FLAG_KEY);
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&context);
    return streams;
}

std::vector<float> decodeAudio(const QString& path, int streamOrdinal) {
    std::vector<float> samples;
    AVFormatContext* context = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_open_input(&context, name.constData(), nullptr, nullptr) < 0)
        return samples;
    avformat_find_stream_info(context, nullptr);
    int index = -1;
    for (unsigned i = 0, seen = 0; i < context->nb_streams; ++i) {
        if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO &&
            seen++ == static_cast<unsigned>(streamOrdinal))
            index = static_cast<int>(i);
    }
    const AVCodec* codec =
        index >= 0 ? avcodec_find_decoder(context->streams[index]->codecpar->codec_id) : nullptr;
    AVCodecContext* decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (decoder && avcodec_parameters_to_context(decoder, context->streams[index]->codecpar) >= 0 &&
        avcodec_open2(decoder, codec, nullptr) >= 0) {
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        auto take = [&] {
            while (avcodec_receive_frame(decoder, frame) == 0) {
                const int channels = frame->ch_layout.nb_channels;
                for (int i = 0; i < frame->nb_samples; ++i) {
                    float sum = 0;
                    for (int c = 0; c < channels; ++c)
                        sum += reinterpret_cast<const float*>(frame->extended_data[c])[i];
                    samples.push_back(sum / static_cast<float>(channels));
                }
            }
        };
        while (av_read_frame(context, packet) >= 0) {
            if (packet->stream_index == index && avcodec_send_packet(decoder, packet) >= 0)
                take();
            av_packet_unref(packet);
        }
        avcodec_send_packet(decoder, nullptr);
        take();
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
    avcodec_free_context(&decoder);
    avformat_close_input(&context);
    return samples;
}

QString ffprobeFaults(const QString& path) {
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                 QStringLiteral("-show_streams"), QStringLiteral("-show_format"), path});
    if (!probe.waitForFinished(120'000))
        return QStringLiteral("ffprobe did not finish");
    const QString errors = QString::fromUtf8(probe.readAllStandardError());
    if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return QStringLiteral("ffprobe failed: ") + errors;
    return errors;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList folderEntries(const QString& folder) {
    QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    entries.sort();
    return entries;
}

const StreamInfo* videoOf(const std::vector<StreamInfo>& streams) {
    for (const StreamInfo& stream : streams) {
        if (stream.type == AVMEDIA_TYPE_VIDEO)
            return &stream;
    }
    return nullptr;
}

} // namespace vantorell::platform::media_testing
