#include "VantorellCore/History/CaptureHistoryStore.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantorell {
namespace {

QImage filledImage(int width, int height, QColor color = Qt::red) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

const QDateTime kCapturedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

class CaptureHistoryStoreTest : public ::testing::Test {
protected:
    // Notes the list's length at each announcement: shows both how often and after what change
    // the store announced.
    void recordAnnouncements(CaptureHistoryStore& history) {
        QObject::connect(&history, &CaptureHistoryStore::itemsChanged,
                         [this, target = &history] { sizes.append(target->items().size()); });
    }

    QStringList titles(const CaptureHistoryStore& history) const {
        QStringList result;
        for (const CaptureHistoryItem& item : history.items())
            result << item.title();
        return result;
    }

    QList<qsizetype> sizes;
};

TEST_F(CaptureHistoryStoreTest, AddingToAFullListDropsTheOldestAndAnnouncesTwice) {
    CaptureHistoryStore history(CaptureHistoryStore::defaultLimit);
    recordAnnouncements(history);
    for (int i = 1; i <= 16; ++i)
        history.addScreenshot(filledImage(10, 10), QString::number(i), kCapturedAt);

    QStringList expected;
    for (int i = 16; i >= 2; --i)
        expected << QString::number(i);
    EXPECT_EQ(titles(history), expected);

    QList<qsizetype> expectedSizes;
    for (qsizetype n = 1; n <= 16; ++n)
        expectedSizes << n;
    expectedSizes << 15;
    EXPECT_EQ(sizes, expectedSizes);
}

TEST_F(CaptureHistoryStoreTest, LimitsBelowOneKeepOneEntry) {
    for (int limit : {0, -4, 1}) {
        SCOPED_TRACE(limit);
        CaptureHistoryStore history(limit);
        EXPECT_EQ(history.maxItems(), 1);
        history.addScreenshot(filledImage(4, 4), "first", kCapturedAt);
        history.addScreenshot(filledImage(4, 4), "second", kCapturedAt);
        EXPECT_EQ(titles(history), QStringList{"second"});
    }
}

TEST_F(CaptureHistoryStoreTest, ScreenshotEntryKeepsTheImageAndGetsSizeSubtitleAndReducedThumbnail) {
    struct Case {
        int width, height;
        const char* subtitle;
        QSize thumbnail;
    };
    const Case cases[] = {
        {1920, 1080, "1920 × 1080", {120, 68}}, {240, 135, "240 × 135", {120, 68}},
        {100, 50, "100 × 50", {100, 50}},       {1, 5000, "1 × 5000", {1, 120}},
        {5000, 1, "5000 × 1", {120, 1}},        {120, 120, "120 × 120", {120, 120}},
    };
    CaptureHistoryStore history(CaptureHistoryStore::defaultLimit);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subtitle);
        const QImage image = filledImage(c.width, c.height, QColor(10, 200, 30));
        const CaptureHistoryItem item = history.addScreenshot(image, "Full Screen", kCapturedAt);
        EXPECT_EQ(item.title(), "Full Screen");
        EXPECT_EQ(item.subtitle(), QString::fromUtf8(c.subtitle));
        EXPECT_EQ(item.capturedAt(), kCapturedAt);
        ASSERT_TRUE(item.screenshotImage());
        EXPECT_EQ(*item.screenshotImage(), image);
        EXPECT_EQ(item.recordingURL(), std::nullopt);
        ASSERT_TRUE(item.thumbnail());
        EXPECT_EQ(item.thumbnail()->size(), c.thumbnail);
        // The thumbnail shows the capture, not an empty bitmap of the right size.
        EXPECT_EQ(item.thumbnail()->pixelColor(item.thumbnail()->width() / 2, item.thumbnail()->height() / 2),
                  QColor(10, 200, 30));
        EXPECT_EQ(history.items().constFirst().id(), item.id());
    }
}

TEST_F(CaptureHistoryStoreTest, EmptyImageGivesEntryWithoutThumbnail) {
    CaptureHistoryStore history(CaptureHistoryStore::defaultLimit);
    const CaptureHistoryItem item = history.addScreenshot(QImage(), "Area", kCapturedAt);
    EXPECT_EQ(item.thumbnail(), std::nullopt);
    EXPECT_EQ(history.items().size(), 1);
    EXPECT_EQ(CaptureHistoryStore::makeThumbnail(QImage(0, 40, QImage::Format_ARGB32), 120), std::nullopt);
}

TEST_F(CaptureHistoryStoreTest, RecordingSubtitleIsTruncatedMinutesAndSecondsAndPayloadKeepsDuration) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const struct {
        double duration;
        const char* subtitle;
    } cases[] = {
        {0, "00:00"},    {59.9, "00:59"},  {61.0, "01:01"}, {3725, "62:05"},         {599999, "9999:59"},
        {-5.5, "00:00"}, {-kInf, "00:00"}, {kInf, "00:00"}, {std::nan(""), "00:00"}, {1e300, "00:00"},
    };
    CaptureHistoryStore history(CaptureHistoryStore::defaultLimit);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration);
        const QUrl url = QUrl::fromLocalFile("/tmp/clip.mp4");
        const CaptureHistoryItem item =
            history.addRecording(url, c.duration, std::nullopt, "MP4", kCapturedAt);
        EXPECT_EQ(item.title(), "MP4 Recording");
        EXPECT_EQ(item.subtitle(), c.subtitle);
        EXPECT_EQ(item.recordingURL(), url);
        EXPECT_EQ(item.screenshotImage(), std::nullopt);
        const auto& recording = std::get<CaptureHistoryItem::Recording>(item.payload());
        if (std::isnan(c.duration))
            EXPECT_TRUE(std::isnan(recording.duration));
        else
            EXPECT_EQ(recording.duration, c.duration);
    }
}

TEST_F(CaptureHistoryStoreTest, RecordingThumbnailIsReducedForTheRowButKeptWholeInThePayload) {
    CaptureHistoryStore history(CaptureHistoryStore::defaultLimit);
    const CaptureHistoryItem without =
        history.addRecording(QUrl::fromLocalFile("/tmp/a.gif"), 3, std::nullopt, "GIF", kCapturedAt);
    EXPECT_EQ(without.title(), "GIF Recording");
    EXPECT_EQ(without.thumbnail(), std::nullopt);
    EXPECT_EQ(std::get<CaptureHistoryItem::Recording>(without.payload()).thumbnail, std::nullopt);

    const QImage frame = filledImage(640, 360, Qt::blue);
    const CaptureHistoryItem with =
        history.addRecording(QUrl::fromLocalFile("/tmp/b.mp4"), 3, frame, "MP4", kCapturedAt);
    ASSERT_TRUE(with.thumbnail());
    EXPECT_EQ(with.thumbnail()->size(), QSize(120, 68));
    EXPECT_EQ(std::get<CaptureHistoryItem::Recording>(with.payload()).thumbnail, frame);
}

TEST_F(CaptureHistoryStoreTest, LatestScreenshotSkipsRecordingsInFront) {
    CaptureHistoryStore history(CaptureHistoryStore::defaultLimit);
    EXPECT_EQ(history.latestScreenshot(), std::nullopt);
    history.addRecording(QUrl::fromLocalFile("/tmp/old.mp4"), 1, std::nullopt, "MP4", kCapturedAt);
    EXPECT_EQ(history.latestScreenshot(), std::nullopt);

    const QImage b = filledImage(8, 8, Qt::green);
    const QImage a = filledImage(8, 8, Qt::yellow);
    history.addScreenshot(b, "Area", kCapturedAt);
    history.addScreenshot(a, "Area", kCapturedAt);
    history.addRecording(QUrl::fromLocalFile("/tmp/new.mp4"), 1, std::nullopt, "MP4", kCapturedAt);
    EXPECT_EQ(history.latestScreenshot(), a);
}

TEST_F(CaptureHistoryStoreTest, SameImageTwiceGivesTwoEntriesFoundByTheirOwnIds) {
    CaptureHistoryStore history(CaptureHistoryStore::defaultLimit);
    const QImage image = filledImage(8, 8);
    const CaptureHistoryItem first = history.addScreenshot(image, "Window", kCapturedAt);
    const CaptureHistoryItem second = history.addScreenshot(image, "Window", kCapturedAt);
    EXPECT_NE(first.id(), second.id());
    ASSERT_TRUE(history.item(first.id()));
    EXPECT_EQ(history.item(first.id())->id(), first.id());
    EXPECT_EQ(history.item(QUuid::createUuid()), std::nullopt);
}

TEST_F(CaptureHistoryStoreTest, RemoveAndClearAnnounceOnceEvenWhenNothingChanges) {
    CaptureHistoryStore history(CaptureHistoryStore::defaultLimit);
    const CaptureHistoryItem a = history.addScreenshot(filledImage(4, 4), "A", kCapturedAt);
    history.addScreenshot(filledImage(4, 4), "B", kCapturedAt);
    history.addScreenshot(filledImage(4, 4), "C", kCapturedAt);
    recordAnnouncements(history);

    history.remove(QUuid::createUuid());
    EXPECT_EQ(titles(history), QStringList({"C", "B", "A"}));
    history.remove(history.items().at(1).id());
    EXPECT_EQ(titles(history), QStringList({"C", "A"}));
    EXPECT_EQ(history.item(a.id())->title(), "A");
    history.clear();
    history.clear();
    EXPECT_TRUE(history.items().isEmpty());
    EXPECT_EQ(sizes, QList<qsizetype>({3, 2, 0, 0}));
}

} // namespace
} // namespace vantorell
