#include "MediaTestFiles.h"

#include "Platform/Media/FFmpegHandles.h"
#include "Platform/Media/RecordingThumbnail.h"
#include "Platform/Media/VideoWriterCoordinator.h"

#include <QColor>
#include <QTemporaryDir>

extern "C" {
#include <libavutil/frame.h>
}

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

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

// An RGB32 image whose last pixel ends right before a page nobody may touch: a write past the
// image stops the test on the spot instead of going unnoticed.
class GuardedImage {
public:
    explicit GuardedImage(QSize size) {
        const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
        const std::size_t bytes = std::size_t(size.width()) * std::size_t(size.height()) * 4;
        length_ = (bytes + page - 1) / page * page + page;
        void* memory = ::mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return;
        base_ = static_cast<uchar*>(memory);
        ::mprotect(base_ + length_ - page, page, PROT_NONE);
        image = QImage(base_ + length_ - page - bytes, size.width(), size.height(), size.width() * 4,
                       QImage::Format_RGB32);
    }
    ~GuardedImage() {
        image = QImage();
        if (base_)
            ::munmap(base_, length_);
    }
    GuardedImage(const GuardedImage&) = delete;
    GuardedImage& operator=(const GuardedImage&) = delete;

    QImage image;

private:
    uchar* base_ = nullptr;
    std::size_t length_ = 0;
};

TEST(RecordingThumbnailTest, TheScaledPictureStaysWithinTheImage) {
    // Widths the scaler does not work through in whole blocks, as areas users record have.
    for (const QSize size : {QSize(600, 400), QSize(602, 338), QSize(1366, 768), QSize(958, 2)}) {
        SCOPED_TRACE(size.width());
        ffmpeg::FramePtr frame(av_frame_alloc());
        ASSERT_TRUE(frame);
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = size.width();
        frame->height = size.height();
        ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
        // A mid grey in limited range.
        for (int plane = 0; plane < 3; ++plane) {
            const int rows = plane == 0 ? size.height() : (size.height() + 1) / 2;
            std::memset(frame->data[plane], plane == 0 ? 126 : 128,
                        std::size_t(frame->linesize[plane]) * rows);
        }
        GuardedImage guarded(size);
        ASSERT_FALSE(guarded.image.isNull());
        ASSERT_TRUE(RecordingThumbnail::convertFrame(frame.get(), guarded.image));
        const QColor corner = guarded.image.pixelColor(size.width() - 1, size.height() - 1);
        EXPECT_NEAR(corner.red(), 128, 4);
        EXPECT_NEAR(corner.green(), 128, 4);
        EXPECT_NEAR(corner.blue(), 128, 4);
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
