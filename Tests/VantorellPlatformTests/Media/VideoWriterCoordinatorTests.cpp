#include "MediaProbe.h"
#include "ToneStrength.h"
#include "MediaTestFiles.h"

#include "Platform/Media/MediaWriterError.h"
#include "Platform/Media/VideoStreamEncoder.h"
#include "Platform/Media/VideoWriterCoordinator.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixfmt.h>
}

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <thread>

namespace vantorell::platform {
namespace {

using namespace media_testing;
using Summary = VideoWriterCoordinator::FinishSummary;
using vantorell::testing::playedSound;

class VideoWriterCoordinatorTest : public ::testing::Test {
protected:
    QString pathOf(const QString& name) const { return folder.path() + QLatin1Char('/') + name; }

    // Hands `writer` a 440 Hz tone in 20 ms buffers and 320x240 frames at 30 fps, each in the turn
    // of its time from `start` as a recording delivers them: the frames up to `lastFrame`, the
    // sound as long as `soundAt(index)` gives the time of buffer `index`, its samples following on
    // from the buffer before whatever its time. `offerSound` hands over buffer `index` (or leaves
    // it out, or hands it twice).
    static void streamInTurn(VideoWriterCoordinator& writer, MediaTime start, MediaTime lastFrame,
                             const std::function<std::optional<MediaTime>(int)>& soundAt,
                             const std::function<void(int, const AudioSampleBuffer&)>& offerSound) {
        constexpr int kFrames = 960; // 20 ms
        MediaTime nextFrame = 0;
        int frameIndex = 0;
        int bufferIndex = 0;
        std::optional<MediaTime> nextSound = soundAt(0);
        while (nextFrame <= lastFrame || nextSound) {
            if (nextSound && (*nextSound <= nextFrame || nextFrame > lastFrame)) {
                offerSound(bufferIndex, sineBuffer(440, bufferIndex * kFrames, kFrames, start + *nextSound));
                nextSound = soundAt(++bufferIndex);
            } else {
                offerUntilTaken([&] {
                    return writer.stream(VideoFrame{syntheticFrame(320, 240, frameIndex), start + nextFrame,
                                                    FrameStatus::complete});
                });
                ++frameIndex;
                nextFrame += 33'333;
            }
        }
    }

    QTemporaryDir folder;
};

const StreamInfo* streamOfType(const std::vector<StreamInfo>& streams, AVMediaType type, int ordinal = 0) {
    for (const StreamInfo& stream : streams) {
        if (stream.type == type && ordinal-- == 0)
            return &stream;
    }
    return nullptr;
}

TEST_F(VideoWriterCoordinatorTest, AverageBitRateIsSixBitsPerPixelWithinFourAndEighteenMegabits) {
    struct Case {
        int width, height, bitRate;
    };
    for (const Case& c : {Case{1920, 1080, 12'441'600}, Case{640, 360, 4'000'000},
                          Case{2880, 1800, 18'000'000}, Case{3840, 2160, 18'000'000}}) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(VideoWriterCoordinator::averageVideoBitRate(c.width, c.height), c.bitRate);
    }
}

TEST_F(VideoWriterCoordinatorTest, WritesHighProfileH264AtConstantQualityAsPlainX264Does) {
    // x264 states its settings in the stream itself.
    for (const auto& [width, height, fps] : {std::tuple{640, 360, 30}, std::tuple{1920, 1080, 60}}) {
        SCOPED_TRACE(width);
        const QString path = pathOf(QStringLiteral("Rate-%1.mp4").arg(width));
        {
            VideoWriterCoordinator writer(path, width, height, false, false, fps);
            feed(writer, {.width = width, .height = height, .seconds = 0.2, .fps = fps});
            EXPECT_TRUE(writer.finish().hasVideo);
        }
        const auto streams = readStreams(path);
        ASSERT_EQ(streams.size(), 1u);
        const StreamInfo& video = streams[0];
        EXPECT_EQ(video.codecId, AV_CODEC_ID_H264);
        EXPECT_EQ(video.profile, FF_PROFILE_H264_HIGH);
        EXPECT_EQ(video.format, AV_PIX_FMT_YUV420P);
        EXPECT_EQ(video.width, width);
        EXPECT_EQ(video.height, height);
        ASSERT_FALSE(video.packets.empty());
        const std::string settings = video.packets[0].toStdString();
        // The bit rate follows the content with no ceiling, whose buffer model would take
        // quality from text far below it; key frames are x264's to place.
        EXPECT_NE(settings.find(" rc=crf "), std::string::npos) << settings;
        EXPECT_NE(settings.find(" crf=23.0 "), std::string::npos) << settings;
        EXPECT_EQ(settings.find("vbv_maxrate"), std::string::npos) << settings;
        EXPECT_NE(settings.find(" keyint=250 "), std::string::npos) << settings;
        EXPECT_EQ(ffprobeFaults(path), QString());
    }
}

TEST_F(VideoWriterCoordinatorTest, KeyFramesAreX264sOwnWhileFramesComeAtTheirRate) {
    // Frames at their full rate: one key frame at the start and no more in 5 s (x264 places the
    // next after 250 frames), none added by the clock beside x264's.
    const QString path = pathOf(QStringLiteral("Steady.mp4"));
    VideoWriterCoordinator writer(path, 320, 240, false, false, 30);
    feed(writer, {.seconds = 5.0, .fps = 30});
    ASSERT_TRUE(writer.finish().hasVideo);
    const auto streams = readStreams(path);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(std::count(streams[0].keyPackets.begin(), streams[0].keyPackets.end(), true), 1);
    EXPECT_TRUE(streams[0].keyPackets.front());
}

TEST_F(VideoWriterCoordinatorTest, MovieStartsAtTheFirstCompleteFrameAndDropsAudioBeforeIt) {
    const QString path = pathOf(QStringLiteral("Start.mp4"));
    VideoWriterCoordinator writer(path, 320, 240, true, false);
    EXPECT_TRUE(writer.hasSystemAudioInput());
    EXPECT_FALSE(writer.hasMicrophoneInput());

    // Audio before any frame is held for the start; it ends before the first frame and so is not
    // written. Frames the stream marks as not complete are neither written nor counted.
    EXPECT_TRUE(writer.stream(sineBuffer(440, 0, 960, 4'900'000), SampleOutputType::audio));
    EXPECT_FALSE(writer.stream(VideoFrame{syntheticFrame(320, 240, 0), 4'950'000, FrameStatus::idle}));
    EXPECT_FALSE(writer.stream(VideoFrame{syntheticFrame(320, 240, 0), std::nullopt, FrameStatus::complete}));
    EXPECT_FALSE(writer.stream(VideoFrame{QImage(), 4'960'000, FrameStatus::complete}));

    const RecordingCounts counts =
        feed(writer, {.seconds = 1.0, .systemAudio = true, .clockStart = 5'000'000});
    // Audio of a time already written is refused.
    EXPECT_FALSE(writer.stream(sineBuffer(440, 0, 960, 4'999'000), SampleOutputType::audio));
    // So is a frame that does not move time forward.
    EXPECT_FALSE(writer.stream(VideoFrame{syntheticFrame(320, 240, 0), 5'000'000, FrameStatus::complete}));

    EXPECT_EQ(writer.finish(), (Summary{true, true, false}));
    EXPECT_EQ(writer.outputPath(), path);

    const auto streams = readStreams(path);
    ASSERT_EQ(streams.size(), 2u);
    const StreamInfo* video = streamOfType(streams, AVMEDIA_TYPE_VIDEO);
    const StreamInfo* audio = streamOfType(streams, AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(video && audio);
    // Every frame taken, then the last picture's closing run.
    EXPECT_EQ(static_cast<int>(video->packets.size()), counts.frames + VideoWriterCoordinator::closingFrames);
    EXPECT_EQ(video->packetTimesUs.front(), 0);
    EXPECT_EQ(audio->codecId, AV_CODEC_ID_AAC);
    EXPECT_EQ(audio->sampleRate, 48000);
    EXPECT_EQ(audio->channels, 2);
    EXPECT_GE(audio->startTimeUs, 0);

    // Only the accepted audio is in the file: AAC adds at most one frame of priming and padding.
    const auto decoded = decodeAudio(path);
    EXPECT_NEAR(static_cast<double>(decoded.size()), counts.systemAudioFrames, 2048);
    EXPECT_GT(toneStrength(decoded, 440), 100 * toneStrength(decoded, 1000));
    EXPECT_EQ(ffprobeFaults(path), QString());
}

double probedDuration(const QString& path, const char* entry) {
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                   QStringLiteral("v:0"), QStringLiteral("-show_entries"), QString::fromLatin1(entry),
                   QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    ffprobe.waitForFinished(60000);
    return QString::fromLatin1(ffprobe.readAllStandardOutput()).trimmed().toDouble();
}

// Where the sound is loud, in 10 ms steps: true for each step whose level is that of the tone.
std::vector<bool> loudSteps(const std::vector<float>& samples) {
    std::vector<bool> steps;
    for (std::size_t at = 0; at + 480 <= samples.size(); at += 480) {
        double energy = 0;
        for (std::size_t i = at; i < at + 480; ++i)
            energy += double(samples[i]) * samples[i];
        steps.push_back(std::sqrt(energy / 480) > 0.1);
    }
    return steps;
}

TEST_F(VideoWriterCoordinatorTest, AStillPictureLastsUntilTheStreamLastShowedIt) {
    // Three seconds at 60 frames a second of which only some bring anything new: two changes at
    // the start, or a change every 0.4 s (a key shown now and then over still text).
    struct Case {
        const char* name;
        std::function<bool(int tick)> changes;
    };
    for (const Case& c : {Case{"two changes", [](int tick) { return tick < 2; }},
                          Case{"a change every 0.4 s", [](int tick) { return tick % 24 == 0; }}}) {
        SCOPED_TRACE(c.name);
        const QString path = pathOf(QStringLiteral("Still-%1.mp4").arg(QLatin1String(c.name)));
        VideoWriterCoordinator writer(path, 320, 240, false, false);
        const MediaTime start = 5'000'000;
        const QImage still(320, 240, QImage::Format_RGB32);
        int shown = 0;
        for (int tick = 0; tick <= 180; ++tick) {
            const bool change = c.changes(tick);
            shown += change ? 1 : 0;
            // Small changes over a still background, which the encoder codes with frames
            // predicted from both sides, out of order.
            QImage image = still.copy();
            image.fill(QColor(40, 90, 160));
            QPainter(&image).fillRect(QRect(20 + shown * 12, 100, 16, 16), Qt::yellow);
            const VideoFrame frame{image, start + tick * 16'667,
                                   change ? FrameStatus::complete : FrameStatus::idle};
            EXPECT_EQ(offerUntilTaken([&] { return writer.stream(frame) || !change; }), true);
        }
        ASSERT_TRUE(writer.finish().hasVideo);

        EXPECT_NEAR(probedDuration(path, "format=duration"), 3.0, 0.05);
        EXPECT_NEAR(probedDuration(path, "stream=duration"), 3.0, 0.05);
        EXPECT_EQ(ffprobeFaults(path), QString());
    }
}

TEST_F(VideoWriterCoordinatorTest, SoundStaysAtItsOwnTimeFromTheMovieStartAcrossGapsAndRepeats) {
    const QString path = pathOf(QStringLiteral("Sound.mp4"));
    VideoWriterCoordinator writer(path, 320, 240, true, false);
    const MediaTime start = 5'000'000;
    // The tone from 0.3 s before the first frame to 2.8 s after it, stamped by the clock; nothing
    // comes between 1.0 and 1.4 s, and the buffer at 2.0 s comes twice.
    const auto soundAt = [](int index) -> std::optional<MediaTime> {
        const MediaTime at = -300'000 + MediaTime(index) * 20'000;
        return at < 2'800'000 ? std::optional(at) : std::nullopt;
    };
    streamInTurn(writer, start, 3'000'000, soundAt, [&](int index, const AudioSampleBuffer& sound) {
        const MediaTime at = *soundAt(index);
        if (at < 1'000'000 || at >= 1'400'000)
            offerUntilTaken([&] { return writer.stream(sound, SampleOutputType::audio); });
        if (at == 2'000'000) {
            EXPECT_FALSE(writer.stream(sound, SampleOutputType::audio));
        }
    });
    ASSERT_EQ(writer.finish(), (Summary{true, true, false}));

    const std::vector<bool> loud = loudSteps(playedSound(path));
    ASSERT_GE(loud.size(), 280u);
    // Sound from the first moment, silence in the gap, and the tone back and gone at its times:
    // each within 20 ms.
    auto firstChange = [&](std::size_t from) {
        std::size_t step = from;
        while (step < loud.size() && loud[step] == loud[from])
            ++step;
        return double(step) / 100.0;
    };
    EXPECT_TRUE(loud[0]);
    EXPECT_NEAR(firstChange(0), 1.0, 0.02);
    EXPECT_NEAR(firstChange(105), 1.4, 0.02);
    EXPECT_NEAR(firstChange(145), 2.8, 0.02);
    EXPECT_EQ(ffprobeFaults(path), QString());
}

TEST_F(VideoWriterCoordinatorTest, SoundWhoseStampsJitterOrDriftIsWrittenWithoutAHole) {
    // A steady tone in 20 ms buffers whose stamps stray from the count of samples the way a sound
    // server's timing does on a busy machine (up to 30 ms either way), or drift from it slowly (a
    // card's clock 0.4 % apart): the sound is written as it came, without a hole or a cut.
    struct Case {
        const char* name;
        MediaTime jitter;
        double drift;
    };
    for (const Case test : {Case{"jitter", 30'000, 0.0}, Case{"drift", 0, 0.004}}) {
        SCOPED_TRACE(test.name);
        const QString path = pathOf(QStringLiteral("Steady-%1.mp4").arg(QLatin1String(test.name)));
        VideoWriterCoordinator writer(path, 320, 240, true, false);
        std::mt19937 noise(11);
        std::uniform_int_distribution<MediaTime> spread(-test.jitter, test.jitter);
        constexpr MediaTime kLength = 4'000'000;
        const auto soundAt = [&](int index) -> std::optional<MediaTime> {
            const auto at = MediaTime(double(index) * 20'000 * (1.0 + test.drift));
            return at <= kLength ? std::optional(at) : std::nullopt;
        };
        streamInTurn(writer, 5'000'000, kLength, soundAt, [&](int, AudioSampleBuffer sound) {
            *sound.presentationTime += test.jitter > 0 ? spread(noise) : 0;
            offerUntilTaken([&] { return writer.stream(sound, SampleOutputType::audio); });
        });
        ASSERT_EQ(writer.finish(), (Summary{true, true, false}));
        const std::vector<float> sound = playedSound(path);
        ASSERT_GT(sound.size(), std::size_t(48000 * 3.5));
        const std::vector<vantorell::testing::SilentRun> holes =
            vantorell::testing::silentRuns(sound, 0.05, double(sound.size()) / 48000 - 0.1, 0.02f);
        EXPECT_TRUE(holes.empty()) << holes.size() << " holes, the first " << holes.front().length << " s at "
                                   << holes.front().start << " s";
    }
}

TEST_F(VideoWriterCoordinatorTest, TheMovieRunsFromItsStartWhileTheSoundServerIsStillAnswering) {
    // The user started at 5 s; the first frame came 0.2 s later, the sound server's first sound
    // 0.5 s later, and the server was done answering (the tracks named) at 1 s, or, starved on a
    // busy machine, only at 4 s, with all the sound from 0.5 s on waiting for it.
    const MediaTime start = 5'000'000;
    struct Case {
        const char* name;
        bool answers;
        MediaTime named;
        MediaTime length;
    };
    for (const Case& c : {Case{"the server answers", true, 1'000'000, 2'000'000},
                          Case{"the server answers slowly", true, 4'000'000, 5'000'000},
                          Case{"the server never answers", false, 0, 2'000'000}}) {
        SCOPED_TRACE(c.name);
        const QString path = pathOf(QStringLiteral("Late-%1.mp4").arg(QLatin1String(c.name)));
        VideoWriterCoordinator writer(path, 320, 240, VideoWriterCoordinator::AudioTracksLater{}, 30);
        writer.startAt(start);
        MediaTime nextSound = 500'000;
        int frameIndex = 0;
        for (MediaTime nextFrame = 200'000; nextFrame <= c.length; nextFrame += 33'333) {
            if (nextFrame >= c.named && c.answers) {
                EXPECT_TRUE(writer.setAudioTracks(true, false));
            }
            for (; c.answers && nextSound + 20'000 <= nextFrame; nextSound += 20'000) {
                const AudioSampleBuffer sound =
                    sineBuffer(440, int(nextSound * 48 / 1000), 960, start + nextSound);
                offerUntilTaken([&] { return writer.stream(sound, SampleOutputType::audio); });
            }
            offerUntilTaken([&] {
                return writer.stream(VideoFrame{syntheticFrame(320, 240, frameIndex), start + nextFrame,
                                                FrameStatus::complete});
            });
            ++frameIndex;
        }
        ASSERT_EQ(writer.finish(), (Summary{true, c.answers, false}));

        // The first picture from the start on, and the sound from its own time: silence before.
        const double seconds = double(c.length) / 1e6;
        EXPECT_NEAR(probedDuration(path, "format=duration"), seconds, 0.05);
        const auto streams = readStreams(path);
        ASSERT_EQ(streams.size(), c.answers ? 2u : 1u);
        EXPECT_EQ(streamOfType(streams, AVMEDIA_TYPE_VIDEO)->packetTimesUs.front(), 0);
        if (c.answers) {
            const std::vector<bool> loud = loudSteps(playedSound(path));
            const auto steps = std::ptrdiff_t(seconds * 100) - 10;
            ASSERT_GE(std::ptrdiff_t(loud.size()), steps);
            const auto firstLoud = std::find(loud.begin(), loud.end(), true);
            EXPECT_NEAR(double(firstLoud - loud.begin()) / 100.0, 0.5, 0.02);
            EXPECT_TRUE(std::all_of(firstLoud, loud.begin() + steps, [](bool step) { return step; }));
        }
        EXPECT_EQ(ffprobeFaults(path), QString());
    }
}

TEST_F(VideoWriterCoordinatorTest, TheMovieEndsWhereTheUserStoppedThoughTheCaptureRanOn) {
    // The user started at 5 s and stopped 2 s later; the capture went on for 0.6 s more before
    // the stop was carried out, with sound throughout. Or the stop reached the writer only after
    // the encoders had taken a tenth of a second past it, frames and sound, in a different colour.
    const MediaTime start = 5'000'000;
    const MediaTime stop = 2'000'000;
    struct Case {
        const char* name;
        // The last frame that brings a new picture; later ones bring nothing new.
        MediaTime lastChange;
        // How long the capture ran on before the stop was known.
        MediaTime stopKnownAfter;
    };
    for (const Case& c : {Case{"the picture changes past the stop", 2'600'000, 0},
                          Case{"the picture stood still before the stop", 1'500'000, 0},
                          Case{"the encoders took frames past the stop", 2'600'000, 100'000}}) {
        SCOPED_TRACE(c.name);
        const QString path = pathOf(QStringLiteral("Stopped-%1.mp4").arg(QLatin1String(c.name)));
        VideoWriterCoordinator writer(path, 320, 240, true, false);
        writer.startAt(start);
        MediaTime nextSound = 0;
        int frameIndex = 0;
        int framesTaken = 0;
        bool stopped = false;
        for (MediaTime nextFrame = 0; nextFrame <= 2'600'000; nextFrame += 33'333) {
            if (!stopped && nextFrame >= stop + c.stopKnownAfter) {
                // Whatever was taken before has reached the encoders by now.
                while (writer.framesEncoded() < framesTaken)
                    std::this_thread::yield();
                writer.endAt(start + stop);
                stopped = true;
            }
            for (; nextSound + 20'000 <= nextFrame; nextSound += 20'000) {
                const AudioSampleBuffer sound = sineBuffer(
                    nextSound >= stop ? 880 : 440, int(nextSound * 48 / 1000), 960, start + nextSound);
                writer.stream(sound, SampleOutputType::audio);
            }
            const bool change = nextFrame <= c.lastChange;
            const QColor desktop = nextFrame > stop ? QColor(200, 40, 40) : QColor(40, 90, 160);
            const VideoFrame frame{syntheticFrame(320, 240, change ? frameIndex : frameIndex - 1, desktop),
                                   start + nextFrame, change ? FrameStatus::complete : FrameStatus::idle};
            if (offerUntilTaken([&] { return writer.stream(frame) || !change || stopped; }) && change &&
                !stopped)
                ++framesTaken;
            frameIndex += change ? 1 : 0;
        }
        ASSERT_EQ(writer.finish(), (Summary{true, true, false}));

        EXPECT_NEAR(probedDuration(path, "format=duration"), 2.0, 0.03);
        EXPECT_NEAR(probedDuration(path, "stream=duration"), 2.0, 0.03);
        EXPECT_EQ(ffprobeFaults(path), QString());
        // The picture at the stop closes the movie, and the sound ends there, with none of after.
        const std::vector<vantorell::testing::MovieFrame> frames =
            vantorell::testing::movieFrames(path, QRect(0, 0, 16, 16));
        ASSERT_FALSE(frames.empty());
        const QColor corner = frames.back().picture.pixelColor(8, 8);
        EXPECT_LT(corner.red(), 100) << corner.name().toStdString();
        const std::vector<float> sound = playedSound(path);
        EXPECT_NEAR(double(sound.size()) / 48000, 2.0, 0.03);
        EXPECT_GT(toneStrength(sound, 440), 10 * toneStrength(sound, 880));
    }
}

TEST_F(VideoWriterCoordinatorTest, EveryTakenFrameIsInTheFileWhenFramesComeFasterThanTheEncoder) {
    const QString path = pathOf(QStringLiteral("Burst.mp4"));
    VideoWriterCoordinator writer(path, 1280, 720, false, false);
    int taken = 0;
    for (int i = 0; i < 120; ++i) {
        if (writer.stream(
                VideoFrame{syntheticFrame(1280, 720, i), 1'000'000 + i * 16'667, FrameStatus::complete}))
            ++taken;
    }
    EXPECT_TRUE(writer.finish().hasVideo);
    const auto streams = readStreams(path);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(static_cast<int>(streams[0].packets.size()), taken + VideoWriterCoordinator::closingFrames);
}

TEST_F(VideoWriterCoordinatorTest, ABusyThirdOfASecondOfFullHDCostsNoFrame) {
    // Twenty frames of 1080p at 60 fps come while the encoder is held up: all wait for it.
    const QString path = pathOf(QStringLiteral("Busy.mp4"));
    VideoWriterCoordinator writer(path, 1920, 1080, false, false);
    const std::array<QImage, 2> pictures{syntheticFrame(1920, 1080, 0), syntheticFrame(1920, 1080, 1)};
    int taken = 0;
    for (int i = 0; i < 20; ++i) {
        const VideoFrame frame{pictures[std::size_t(i % 2)], 1'000'000 + i * 16'667, FrameStatus::complete};
        if (writer.stream(frame))
            ++taken;
    }
    EXPECT_EQ(taken, 20);
    ASSERT_TRUE(writer.finish().hasVideo);
    const auto streams = readStreams(path);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(static_cast<int>(streams[0].packets.size()), 20 + VideoWriterCoordinator::closingFrames);
}

TEST_F(VideoWriterCoordinatorTest, KeyFramesComeAtLeastEveryTenSecondsOfCaptureTimeWhenFramesComeSlowly) {
    const QString path = pathOf(QStringLiteral("Keys.mp4"));
    VideoWriterCoordinator writer(path, 320, 240, false, false);
    feed(writer, {.seconds = 32.0, .fps = 4});
    ASSERT_TRUE(writer.finish().hasVideo);
    const auto streams = readStreams(path);
    ASSERT_EQ(streams.size(), 1u);
    std::vector<int64_t> keys;
    for (std::size_t i = 0; i < streams[0].packets.size(); ++i) {
        if (streams[0].keyPackets[i])
            keys.push_back(streams[0].packetTimesUs[i]);
    }
    std::sort(keys.begin(), keys.end());
    ASSERT_GE(keys.size(), 4u);
    EXPECT_EQ(keys.front(), 0);
    for (std::size_t i = 1; i < keys.size(); ++i)
        EXPECT_LE(keys[i] - keys[i - 1], VideoStreamEncoder::keyFrameInterval) << i;
}

TEST_F(VideoWriterCoordinatorTest, StopBeforeAnyFrameLeavesNoFile) {
    const QString path = pathOf(QStringLiteral("Empty.mp4"));
    VideoWriterCoordinator writer(path, 320, 240, true, true);
    EXPECT_TRUE(writer.stream(sineBuffer(440, 0, 960, 1'000'000), SampleOutputType::audio));
    EXPECT_FALSE(writer.stream(VideoFrame{syntheticFrame(320, 240, 0), 1'000'000, FrameStatus::blank}));
    EXPECT_EQ(writer.finish(), Summary{});
    EXPECT_EQ(folderEntries(folder.path()), QStringList());
}

TEST_F(VideoWriterCoordinatorTest, DroppingTheWriterUnfinishedLeavesNoFile) {
    {
        VideoWriterCoordinator writer(pathOf(QStringLiteral("Dropped.mp4")), 320, 240, true, false);
        feed(writer, {.seconds = 0.3, .systemAudio = true});
    }
    EXPECT_EQ(folderEntries(folder.path()), QStringList());
}

TEST_F(VideoWriterCoordinatorTest, SecondFinishWritesNothingAndReportsTheFirst) {
    const QString path = pathOf(QStringLiteral("Twice.mp4"));
    VideoWriterCoordinator writer(path, 320, 240, false, true);
    feed(writer, {.seconds = 0.5, .microphone = true});
    const Summary first = writer.finish();
    EXPECT_EQ(first, (Summary{true, false, true}));
    const QByteArray written = fileBytes(path);
    EXPECT_FALSE(writer.stream(VideoFrame{syntheticFrame(320, 240, 0), 9'000'000, FrameStatus::complete}));
    EXPECT_EQ(writer.finish(), first);
    EXPECT_EQ(fileBytes(path), written);
    EXPECT_EQ(folderEntries(folder.path()), QStringList{QStringLiteral("Twice.mp4")});
}

TEST_F(VideoWriterCoordinatorTest, NeverReplacesAFileThatHasTheName) {
    const QString path = pathOf(QStringLiteral("Vantorell-Recording-2026-01-02-030405.mp4"));
    {
        QFile existing(path);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("an older recording");
    }
    // Two recordings started in the same second as the older one.
    VideoWriterCoordinator first(path, 320, 240, false, false);
    VideoWriterCoordinator second(path, 320, 240, false, false);
    EXPECT_EQ(first.outputPath(), pathOf(QStringLiteral("Vantorell-Recording-2026-01-02-030405-1.mp4")));
    EXPECT_EQ(second.outputPath(), pathOf(QStringLiteral("Vantorell-Recording-2026-01-02-030405-2.mp4")));
    feed(first, {.seconds = 0.2});
    feed(second, {.seconds = 0.2});
    EXPECT_TRUE(first.finish().hasVideo);
    EXPECT_TRUE(second.finish().hasVideo);

    EXPECT_EQ(fileBytes(path), QByteArray("an older recording"));
    EXPECT_EQ(folderEntries(folder.path()),
              (QStringList{QStringLiteral("Vantorell-Recording-2026-01-02-030405-1.mp4"),
                           QStringLiteral("Vantorell-Recording-2026-01-02-030405-2.mp4"),
                           QStringLiteral("Vantorell-Recording-2026-01-02-030405.mp4")}));
    EXPECT_EQ(ffprobeFaults(first.outputPath()), QString());
    EXPECT_EQ(ffprobeFaults(second.outputPath()), QString());
}

TEST_F(VideoWriterCoordinatorTest, TakesAnyPcmLayoutAndFramesOfAnotherSize) {
    const QString path = pathOf(QStringLiteral("Layouts.mp4"));
    VideoWriterCoordinator writer(path, 320, 240, true, true);
    for (int i = 0; i < 30; ++i) {
        const MediaTime time = 1'000'000 + i * 33'333;
        // A display that changed size mid-recording is scaled to the movie's size.
        const QSize size = i < 15 ? QSize(320, 240) : QSize(640, 480);
        writer.stream(
            VideoFrame{syntheticFrame(size.width(), size.height(), i), time, FrameStatus::complete});
        writer.stream(sineBuffer(440, i * 1470, 1470, time, 44100, 1, AudioSampleFormat::f32),
                      SampleOutputType::audio);
        writer.stream(sineBuffer(1000, i * 1600, 1600, time, 48000, 2, AudioSampleFormat::s16),
                      SampleOutputType::microphone);
    }
    EXPECT_EQ(writer.finish(), (Summary{true, true, true}));
    const auto streams = readStreams(path);
    ASSERT_EQ(streams.size(), 3u);
    EXPECT_GT(toneStrength(decodeAudio(path, 0), 440), 100 * toneStrength(decodeAudio(path, 0), 1000));
    EXPECT_GT(toneStrength(decodeAudio(path, 1), 1000), 100 * toneStrength(decodeAudio(path, 1), 440));
    EXPECT_EQ(ffprobeFaults(path), QString());
}

TEST_F(VideoWriterCoordinatorTest, SetUpFailuresCarryTheirDetail) {
    try {
        VideoWriterCoordinator writer(pathOf(QStringLiteral("missing/Rec.mp4")), 320, 240, false, false);
        ADD_FAILURE() << "a missing folder was taken";
    } catch (const MediaWriterError& error) {
        EXPECT_TRUE(error.description().contains(QString::fromLocal8Bit(std::strerror(ENOENT))))
            << error.description().toStdString();
    }
    try {
        VideoWriterCoordinator writer(pathOf(QStringLiteral("Odd.mp4")), 321, 240, false, false);
        ADD_FAILURE() << "an odd width was taken";
    } catch (const MediaWriterError& error) {
        EXPECT_EQ(error.description(), QStringLiteral("Cannot attach H.264 video input."));
    }
    EXPECT_EQ(folderEntries(folder.path()), QStringList());
}

} // namespace
} // namespace vantorell::platform
