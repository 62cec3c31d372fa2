// How a movie ends when something other than the user ends it: its sound server going away, its
// disk filling up, its folder removed. What was recorded is kept, and the writer says what ended.
#include "MediaTestFiles.h"
#include "SmallFileSystem.h"

#include "Platform/Media/VideoWriterCoordinator.h"

#include <QDir>
#include <QFileInfo>
#include <QSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace vantorell::platform {
namespace {

using namespace media_testing;

constexpr MediaTime kMovieStart = 5'000'000;

constexpr MediaTime kFrameStep = 33'333;

// Frames of `size` at 30 fps for `seconds`, with 20 ms buffers of system sound until `soundUntil`
// (movie time), all taken; the recording goes on.
void recordWithSound(VideoWriterCoordinator& writer, MediaTime seconds, MediaTime soundUntil,
                     QSize size = QSize(320, 240)) {
    MediaTime nextSound = 0;
    int frameIndex = 0;
    for (MediaTime nextFrame = 0; nextFrame < seconds; nextFrame += kFrameStep) {
        for (; nextSound + 20'000 <= nextFrame && nextSound < soundUntil; nextSound += 20'000) {
            const AudioSampleBuffer sound =
                sineBuffer(440, int(nextSound * 48 / 1000), 960, kMovieStart + nextSound);
            ASSERT_TRUE(offerUntilTaken([&] { return writer.stream(sound, SampleOutputType::audio); }));
        }
        const VideoFrame frame{syntheticFrame(size.width(), size.height(), frameIndex++),
                               kMovieStart + nextFrame, FrameStatus::complete};
        ASSERT_TRUE(offerUntilTaken([&] { return writer.stream(frame); }));
    }
}

// Whether the MP4 file `bytes` ends where its last top-level box does: no box written half.
bool endsAtWholeBox(const QByteArray& bytes) {
    qint64 at = 0;
    while (at + 8 <= bytes.size()) {
        const auto byte = [&](qint64 offset) { return quint64(quint8(bytes[at + offset])); };
        quint64 size = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        if (size == 1 && at + 16 <= bytes.size()) {
            size = 0;
            for (int offset = 8; offset < 16; ++offset)
                size = size << 8 | byte(offset);
        }
        if (size < 8)
            return false;
        at += qint64(size);
    }
    return at == bytes.size();
}

// The same, then the stop.
void recordWithSoundUntil(VideoWriterCoordinator& writer, MediaTime seconds, MediaTime soundUntil) {
    recordWithSound(writer, seconds, soundUntil);
    writer.endAt(kMovieStart + seconds);
}

TEST(VideoWriterCoordinatorEndingsTest, SoundThatStopsWellBeforeThePictureIsToldWhereItEnds) {
    struct Case {
        const char* name;
        MediaTime soundUntil;
        std::optional<double> endsAt; // seconds
    };
    const Case cases[] = {
        {"sound throughout", 4'000'000, std::nullopt},
        {"the sound server went away at 1.5 s", 1'500'000, 1.5},
        {"the last second's sound is late", 3'000'000, std::nullopt},
        {"no sound came at all", 0, std::nullopt},
    };
    QTemporaryDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoWriterCoordinator writer(folder.filePath(QStringLiteral("%1.mp4").arg(QLatin1String(c.name))),
                                      320, 240, true, false, 30);
        writer.startAt(kMovieStart);
        ASSERT_NO_FATAL_FAILURE(recordWithSoundUntil(writer, 4'000'000, c.soundUntil));
        ASSERT_TRUE(writer.finish().hasVideo);
        const std::optional<MediaTime> endsAt = writer.soundEndsEarlyAt();
        ASSERT_EQ(endsAt.has_value(), c.endsAt.has_value());
        if (c.endsAt) {
            EXPECT_NEAR(double(*endsAt) / 1e6, *c.endsAt, 0.03);
        }
    }
}

// The disk fills while the recording runs, or as it stops, so that only what finishing the movie
// writes meets it. Either way the writer says so, in the system's words, from the moment it refuses
// a sample for it, and what it wrote is kept under the movie's name, ending at a fragment that
// reads whole.
TEST(VideoWriterCoordinatorEndingsTest, AFullDiskKeepsWhatWasWrittenUnderTheMovieName) {
    struct Case {
        const char* name;
        bool recordingGoesOn;
    };
    const Case cases[] = {
        {"the disk fills while recording", true},
        // The screen stood still until the stop: its picture is written again as a key frame as
        // the movie is finished, more than the last page of the file has room for.
        {"the disk fills as the recording stops", false},
    };
    const QSize size(640, 480);
    constexpr MediaTime kRecorded = 3'000'000;
    constexpr int kFramesRecorded = int(kRecorded / kFrameStep) + 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::SmallFileSystem disk(8 * 1024 * 1024);
        if (!disk.mounted())
            GTEST_SKIP() << disk.error().toStdString();
        const QString path = disk.filePath(QStringLiteral("Vantorell-Recording-2026-03-04-102029.mp4"));
        VideoWriterCoordinator writer(path, size.width(), size.height(), true, false, 30);
        writer.startAt(kMovieStart);
        ASSERT_NO_FATAL_FAILURE(recordWithSound(writer, kRecorded, kRecorded, size));
        // What was given reaches the file before the disk fills.
        ASSERT_TRUE(offerUntilTaken([&] { return writer.framesEncoded() >= kFramesRecorded; }));
        ASSERT_TRUE(disk.leaveFree(0));
        MediaTime end = kRecorded + VideoWriterCoordinator::heldPictureInterval + 500'000;
        if (c.recordingGoesOn) {
            // Frames keep coming; a fragment of them soon meets the full disk. A frame is only
            // ever refused for the failure, which is said by then.
            int frameIndex = kFramesRecorded;
            for (end = kRecorded; !writer.failure(); end += kFrameStep) {
                ASSERT_LT(end, 20'000'000) << "the disk filled long ago, and nothing failed";
                const VideoFrame frame{syntheticFrame(size.width(), size.height(), frameIndex++),
                                       kMovieStart + end, FrameStatus::complete};
                ASSERT_TRUE(offerUntilTaken([&] { return writer.stream(frame) || writer.failure(); }))
                    << "a frame at " << end << " us refused with no failure";
            }
            EXPECT_FALSE(writer.stream(VideoFrame{syntheticFrame(size.width(), size.height(), frameIndex),
                                                  kMovieStart + end, FrameStatus::complete}));
            EXPECT_FALSE(writer.stream(sineBuffer(440, 0, 960, kMovieStart + end), SampleOutputType::audio));
        }
        writer.endAt(kMovieStart + end);

        const VideoWriterCoordinator::FinishSummary summary = writer.finish();
        ASSERT_TRUE(writer.failure()) << "the full disk went unsaid";
        EXPECT_EQ(*writer.failure(), QString::fromLocal8Bit(std::strerror(ENOSPC)));
        EXPECT_EQ(summary, (VideoWriterCoordinator::FinishSummary{true, true, false}));
        disk.freeUp();
        EXPECT_EQ(folderEntries(disk.path()), QStringList{QFileInfo(path).fileName()});
        const auto streams = readStreams(path);
        const StreamInfo* video = videoOf(streams);
        EXPECT_TRUE(endsAtWholeBox(fileBytes(path))) << "the movie kept ends in a fragment written half";
        ASSERT_TRUE(video) << "the movie kept does not read";
        EXPECT_GE(video->packets.size(), 30u) << "less than the second written before the disk filled";
    }
}

TEST(VideoWriterCoordinatorEndingsTest, AMovieWhoseFolderWasRemovedIsKeptWhereItIsAskedTo) {
    QTemporaryDir home;
    const QString saveFolder = home.filePath(QStringLiteral("Shots"));
    const QString elsewhere = home.filePath(QStringLiteral("Kept"));
    ASSERT_TRUE(QDir().mkpath(saveFolder));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    VideoWriterCoordinator writer(saveFolder + QStringLiteral("/Vantorell-Recording-2026-03-04-102029.mp4"),
                                  320, 240, true, false, 30);
    writer.startAt(kMovieStart);
    ASSERT_NO_FATAL_FAILURE(recordWithSoundUntil(writer, 2'000'000, 2'000'000));
    ASSERT_TRUE(QDir(saveFolder).removeRecursively());

    EXPECT_FALSE(writer.finish().hasVideo);
    ASSERT_TRUE(writer.failure());
    EXPECT_EQ(*writer.failure(), QString::fromLocal8Bit(std::strerror(ENOENT)));
    const std::optional<QString> kept = writer.keepIn(elsewhere);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, elsewhere + QStringLiteral("/Vantorell-Recording-2026-03-04-102029.mp4"));
    EXPECT_EQ(writer.outputPath(), *kept);
    EXPECT_EQ(writer.finish(), (VideoWriterCoordinator::FinishSummary{true, true, false}));
    EXPECT_EQ(folderEntries(elsewhere), QStringList{QFileInfo(*kept).fileName()});
    const auto streams = readStreams(*kept);
    const StreamInfo* video = videoOf(streams);
    ASSERT_TRUE(video);
    EXPECT_EQ(streams.size(), 2u);
    EXPECT_GE(video->packets.size(), 59u);
    EXPECT_FALSE(fileBytes(*kept).contains("moof")) << "not a plain movie";
    EXPECT_EQ(ffprobeFaults(*kept), QString());
}

} // namespace
} // namespace vantorell::platform
