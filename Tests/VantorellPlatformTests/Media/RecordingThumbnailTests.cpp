#include "MediaTestFiles.h"

#include "Platform/Media/RecordingThumbnail.h"
#include "Platform/Media/VideoWriterCoordinator.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vantorell::platform {
namespace {

using namespace media_testing;

TEST(RecordingThumbnailTest, FitsWithinNineHundredSixtyKeepingTheAspectRatio) {
    struct Case {
        QSize source, expected;
    };
    for (const Case& c :
         {Case{{3840, 2160}, {960, 540}}, Case{{1000, 3000}, {320, 960}}, Case{{640, 480}, {640, 480}},
          Case{{960, 960}, {960, 960}}, Case{{5000, 2}, {960, 1}}}) {
        SCOPED_TRACE(c.source.width());
        EXPECT_EQ(RecordingThumbnail::fittingSize(c.source), c.expected);
    }
}

TEST(RecordingThumbnailTest, ShowsTheFirstFrameOfARecording) {
    QTemporaryDir folder;
    struct Case {
        int width, height;
        QSize expected;
    };
    for (const Case& c : {Case{3840, 2160, {960, 540}}, Case{1000, 3000, {320, 960}}}) {
        SCOPED_TRACE(c.width);
        const QString path = folder.path() + QStringLiteral("/Thumb-%1.mp4").arg(c.width);
        {
            VideoWriterCoordinator writer(path, c.width, c.height, false, false);
            // The first frame is green; later ones are not.
            ASSERT_TRUE(writer.stream(VideoFrame{syntheticFrame(c.width, c.height, 0, QColor(20, 200, 40)),
                                                 1'000'000, FrameStatus::complete}));
            for (int i = 1; i < 4; ++i) {
                writer.stream(VideoFrame{syntheticFrame(c.width, c.height, i, QColor(200, 20, 40)),
                                         1'000'000 + i * 100'000, FrameStatus::complete});
            }
            ASSERT_TRUE(writer.finish().hasVideo);
        }
        const std::optional<QImage> thumbnail = RecordingThumbnail::generateThumbnail(path);
        ASSERT_TRUE(thumbnail.has_value());
        EXPECT_EQ(thumbnail->size(), c.expected);
        // A corner of the desktop colour.
        const QColor corner = thumbnail->pixelColor(2, 2);
        EXPECT_NEAR(corner.red(), 20, 12);
        EXPECT_NEAR(corner.green(), 200, 12);
        EXPECT_NEAR(corner.blue(), 40, 12);
    }
}

TEST(RecordingThumbnailTest, NoneForAFileWithoutVideo) {
    QTemporaryDir folder;
    EXPECT_FALSE(
        RecordingThumbnail::generateThumbnail(folder.path() + QStringLiteral("/Missing.mp4")).has_value());
    const QString text = folder.path() + QStringLiteral("/Text.mp4");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a movie");
    file.close();
    EXPECT_FALSE(RecordingThumbnail::generateThumbnail(text).has_value());
}

} // namespace
} // namespace vantorell::platform
