#include "Vantorell/UI/QuickOverlay/QuickOverlayPayload.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantorell {
namespace {

QuickOverlayPayload recordingPayload(RecordingOutputFormat format, double seconds) {
    return QuickOverlayRecording{QUrl::fromLocalFile(QStringLiteral("/tmp/clip")), format, seconds,
                                 std::nullopt};
}

TEST(QuickOverlayPayloadTest, BadgeShowsPixelSizeOrFormatAndWholeMinutesAndSeconds) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const struct {
        const char* description;
        QuickOverlayPayload payload;
        QString expected;
    } cases[] = {
        {"screenshot", QuickOverlayScreenshot{QImage(1920, 1080, QImage::Format_RGB32)},
         QStringLiteral("1920 \u00D7 1080")},
        {"fraction cut off", recordingPayload(RecordingOutputFormat::mp4, 75.9),
         QStringLiteral("MP4  01:15")},
        {"minutes past the hour", recordingPayload(RecordingOutputFormat::gif, 3725),
         QStringLiteral("GIF  62:05")},
        {"under a second", recordingPayload(RecordingOutputFormat::mp4, 0.4), QStringLiteral("MP4  00:00")},
        {"negative", recordingPayload(RecordingOutputFormat::mp4, -12), QStringLiteral("MP4  00:00")},
        {"not a number", recordingPayload(RecordingOutputFormat::mp4, std::nan("")),
         QStringLiteral("MP4  --:--")},
        {"infinite", recordingPayload(RecordingOutputFormat::gif, infinity), QStringLiteral("GIF  --:--")},
        {"beyond any integer", recordingPayload(RecordingOutputFormat::mp4, 1e300),
         QStringLiteral("MP4  --:--")},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.description);
        EXPECT_EQ(badgeText(testCase.payload), testCase.expected);
    }
}

TEST(QuickOverlayPayloadTest, PreviewIsTheScreenshotOrTheRecordingsThumbnail) {
    const QImage shot(40, 30, QImage::Format_RGB32);
    EXPECT_EQ(previewImage(QuickOverlayScreenshot{shot})->size(), QSize(40, 30));
    EXPECT_FALSE(previewImage(recordingPayload(RecordingOutputFormat::mp4, 1)).has_value());

    QuickOverlayRecording withThumbnail{QUrl(), RecordingOutputFormat::mp4, 1,
                                        QImage(16, 9, QImage::Format_RGB32)};
    EXPECT_EQ(previewImage(withThumbnail)->size(), QSize(16, 9));
    EXPECT_TRUE(isRecording(withThumbnail));
    EXPECT_FALSE(isRecording(QuickOverlayScreenshot{shot}));
}

} // namespace
} // namespace vantorell
