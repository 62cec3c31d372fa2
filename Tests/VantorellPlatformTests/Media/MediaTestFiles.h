#pragma once

#include "Platform/Media/MediaSample.h"
#include "Platform/Media/VideoWriterCoordinator.h"
#include "ToneStrength.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace vantorell::platform::media_testing {

// A screen-like BGRA frame: a desktop colour, a window whose text lines scroll with `index`, and a
// block that moves, so that consecutive frames differ the way recorded screens do.
QImage syntheticFrame(int width, int height, int index, QColor desktop = QColor(40, 90, 160));

// `frames` frames of a sine at `frequency` Hz, interleaved, every channel alike.
AudioSampleBuffer sineBuffer(double frequency, int firstFrame, int frames, MediaTime time,
                             int sampleRate = 48000, int channels = 2,
                             AudioSampleFormat format = AudioSampleFormat::s16);

// Offers a sample until the writer takes it (its queue may be full for a moment); false when it
// never does.
bool offerUntilTaken(const std::function<bool()>& offer);

// Feeds `seconds` of frames at `fps` and, for each wanted source, 20 ms audio buffers of a sine
// (440 Hz for system audio, 1000 Hz for the microphone) stamped on the same clock, starting at
// `clockStart` microseconds. A sample the writer refuses because its queue is full is offered
// again, so that the file's content does not depend on the machine's speed.
struct RecordingPlan {
    int width = 320;
    int height = 240;
    double seconds = 1.0;
    int fps = 30;
    bool systemAudio = false;
    bool microphone = false;
    // How late the microphone's first buffer comes after the first frame.
    MediaTime microphoneDelay = 0;
    MediaTime clockStart = 5'000'000;
};
struct RecordingCounts {
    int frames = 0;
    int systemAudioFrames = 0; // PCM frames taken
    int microphoneFrames = 0;
};
RecordingCounts feed(VideoWriterCoordinator& writer, const RecordingPlan& plan);

// What libavformat reads back from a file.
struct StreamInfo {
    int type = -1; // AVMediaType
    int codecId = 0;
    int profile = 0;
    int format = -1;
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    int channels = 0;
    int64_t bitRate = 0;
    std::vector<QByteArray> packets;
    std::vector<int64_t> packetTimesUs;
    std::vector<bool> keyPackets;
    int64_t startTimeUs = 0;
};
std::vector<StreamInfo> readStreams(const QString& path);

// The first audio stream decoded to mono float samples (channels averaged) at its own rate.
std::vector<float> decodeAudio(const QString& path, int streamOrdinal = 0);

using vantorell::testing::toneStrength;

// Runs FFmpeg's own ffprobe over the file, decoding every frame; empty when it found no fault,
// else what it said.
QString ffprobeFaults(const QString& path);

QByteArray fileBytes(const QString& path);
QStringList folderEntries(const QString& folder);
// The first video stream of `streams`; null when there is none.
const StreamInfo* videoOf(const std::vector<StreamInfo>& streams);

} // namespace vantorell::platform::media_testing
