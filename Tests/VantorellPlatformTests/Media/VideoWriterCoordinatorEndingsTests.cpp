// How a movie ends when something other than the user ends it: its sound server going away, its
// disk filling up, its folder removed. What was recorded is kept, and the writer says what ended.
#include "MediaTestFiles.h"
#include "SmallFileSystem.h"

#include "Platform/Media/VideoWriterCoordinator.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace vantorell::platform {
namespace {

using namespace media_testing;

constexpr MediaTime kMovieStart = 5'000'000;

// Frames at 30 fps for `seconds`, with 20 ms buffers of system sound until `soundUntil` (movie
// time), all taken; then the stop.
void recordWithSoundUntil(VideoWriterCoordinator& writer, MediaTime seconds, MediaTime soundUntil) {
    MediaTime nextSound = 0;
    int frameIndex = 0;
    for (MediaTime nextFrame = 0; nextFrame < seconds; nextFrame += 33'333) {
        for (; nextSound + 20'000 <= nextFrame && nextSound < soundUntil; nextSound += 20'000) {
            const AudioSampleBuffer sound =
                sineBuffer(440, int(nextSound * 48 / 1000), 960, kMovieStart + nextSound);
            ASSERT_TRUE(offerUntilTaken([&] { return writer.stream(sound, SampleOutputType::audio); }));
        }
        const VideoFrame frame{syntheticFrame(320, 240, frameIndex++), kMovieStart + nextFrame,
                               FrameStatus::complete};
        ASSERT_TRUE(offerUntilTaken([&] { return writer.stream(frame); }));
    }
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
