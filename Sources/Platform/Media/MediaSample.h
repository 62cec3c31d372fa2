#pragma once

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <optional>

namespace vantorell::platform {

// Presentation times are microseconds on the capture clock, shared by screen and audio samples,
// so both line up in the file without any shifting.
using MediaTime = std::int64_t;

// Which output of the capture stream a sample comes from.
enum class SampleOutputType { screen, audio, microphone };

// What the capture stream says of a screen frame; only complete frames are ever written.
enum class FrameStatus { complete, idle, blank, suspended, started, stopped };

// One screen frame: 32-bit pixels in memory order B, G, R, A (QImage::Format_RGB32 or
// Format_ARGB32 on little-endian machines; alpha is ignored). A null image or a missing time
// makes the frame invalid.
struct VideoFrame {
    QImage image;
    std::optional<MediaTime> presentationTime;
    FrameStatus status = FrameStatus::complete;
};

enum class AudioSampleFormat { s16, f32 };

// One buffer of interleaved PCM as an audio source delivers it. Rate, channels and format may be
// anything the source uses; the writer resamples. `presentationTime` is the first sample's time.
struct AudioSampleBuffer {
    QByteArray data;
    AudioSampleFormat format = AudioSampleFormat::s16;
    int sampleRate = 48000;
    int channels = 2;
    std::optional<MediaTime> presentationTime;

    int frameCount() const;
};

} // namespace vantorell::platform
