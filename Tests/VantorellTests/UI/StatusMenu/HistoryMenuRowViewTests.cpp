#include "Vantorell/UI/StatusMenu/HistoryMenuRowView.h"

#include "UI/UiTestSupport.h"
#include "Vantorell/UI/Common/VantTheme.h"
#include "VantorellCore/History/CaptureHistoryStore.h"

#include <QEnterEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

TEST(RelativeTimeTest, WholeMinutesAndHoursCutTowardZero) {
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    struct Case {
        qint64 msAgo;
        const char* expected;
    };
    const Case cases[] = {
        {0, "Just now"},          {59'900, "Just now"},   {60'000, "1m ago"},
        {119'999, "1m ago"},      {3'599'000, "59m ago"}, {3'600'000, "1h ago"},
        {172'800'000, "48h ago"}, {-30'000, "Just now"},  {-3'600'000, "Just now"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msAgo);
        EXPECT_EQ(relativeTime(now.addMSecs(-c.msAgo), now), QString::fromUtf8(c.expected));
    }
}

class HistoryRowTest : public ::testing::Test {
protected:
    CaptureHistoryItem screenshot(const QString& title = QStringLiteral("Area")) {
        QImage image(1920, 1080, QImage::Format_ARGB32);
        image.fill(Qt::darkCyan);
        return store.addScreenshot(image, title, QDateTime::currentDateTime());
    }
    CaptureHistoryItem recording(bool withThumbnail, const QString& format = QStringLiteral("MP4")) {
        std::optional<QImage> thumbnail;
        if (withThumbnail) {
            thumbnail = QImage(320, 180, QImage::Format_ARGB32);
            thumbnail->fill(Qt::darkRed);
        }
        return store.addRecording(QUrl::fromLocalFile(QStringLiteral("/tmp/clip.") + format.toLower()), 42.0,
                                  thumbnail, format, QDateTime::currentDateTime());
    }
    std::unique_ptr<HistoryMenuRowView> makeRow(const CaptureHistoryItem& item) {
        return std::make_unique<HistoryMenuRowView>(
            item, [this] { calls << QStringLiteral("copy"); },
            [this] { calls << QStringLiteral("annotate"); }, [this] { calls << QStringLiteral("pin"); },
            [this](const QUrl& url) { calls << QStringLiteral("reveal ") + url.toLocalFile(); });
    }
    static QStringList symbolsAndTips(const HistoryMenuRowView& row) {
        QStringList result;
        for (const RowActionButton* button : row.actionButtons())
            result << button->symbol() + QStringLiteral(" | ") + button->toolTip() +
                          (button->isAccent() ? QStringLiteral(" | accent") : QString());
        return result;
    }

    CaptureHistoryStore store{15};
    QStringList calls;
};

TEST_F(HistoryRowTest, ScreenshotRowCopiesAnnotatesAndPinsButNeverReveals) {
    auto row = makeRow(screenshot());
    EXPECT_EQ(symbolsAndTips(*row), (QStringList{QStringLiteral("doc.on.doc | Copy to Clipboard"),
                                                 QStringLiteral("pencil | Open in Annotator | accent"),
                                                 QStringLiteral("pin | Pin Floating")}));
    for (RowActionButton* button : row->actionButtons())
        button->click();
    QTest::mouseClick(row->thumbnailView(), Qt::LeftButton);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("copy"), QStringLiteral("annotate"), QStringLiteral("pin"),
                                  QStringLiteral("annotate")}));
}

TEST_F(HistoryRowTest, RecordingRowCopiesAndRevealsItsFile) {
    for (const QString& format : {QStringLiteral("MP4"), QStringLiteral("GIF")}) {
        SCOPED_TRACE(format.toStdString());
        calls.clear();
        auto row = makeRow(recording(false, format));
        EXPECT_EQ(symbolsAndTips(*row),
                  (QStringList{QStringLiteral("doc.on.doc | Copy MP4 File"),
                               QStringLiteral("folder | Reveal in File Manager | accent")}));
        for (RowActionButton* button : row->actionButtons())
            button->click();
        QTest::mouseClick(row->thumbnailView(), Qt::LeftButton);
        const QString reveal = QStringLiteral("reveal /tmp/clip.") + format.toLower();
        EXPECT_EQ(calls, (QStringList{QStringLiteral("copy"), reveal, reveal}));
    }
}

TEST_F(HistoryRowTest, PlaceholderSymbolOnlyWithoutThumbnail) {
    EXPECT_EQ(makeRow(recording(false))->placeholderSymbol(), QStringLiteral("video.fill"));
    EXPECT_EQ(makeRow(recording(true))->placeholderSymbol(), QString());
    EXPECT_EQ(makeRow(screenshot())->placeholderSymbol(), QString());
    const CaptureHistoryItem bare(QUuid::createUuid(), QDateTime::currentDateTime(), QStringLiteral("Area"),
                                  QStringLiteral("1 × 1"), CaptureHistoryItem::Screenshot{QImage()},
                                  std::nullopt);
    EXPECT_EQ(makeRow(bare)->placeholderSymbol(), QStringLiteral("photo"));
}

TEST_F(HistoryRowTest, FixedSizeWithOneLineTitleAndSubtitle) {
    auto row = makeRow(screenshot(QStringLiteral("Window \u2022 ") + QString(120, QLatin1Char('W'))));
    row->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(row.get()));
    EXPECT_EQ(row->size(), QSize(316, 48));
    EXPECT_TRUE(row->displayedTitle().endsWith(QChar(0x2026))) << row->displayedTitle().toStdString();
    EXPECT_EQ(row->subtitleText(), QStringLiteral("1920 \u00d7 1080  \u2022  Just now"));

    auto recordingRow = makeRow(recording(true));
    EXPECT_EQ(recordingRow->subtitleText(), QStringLiteral("00:42  \u2022  Just now"));
}

TEST_F(HistoryRowTest, HoverTintsTheBackground) {
    auto row = makeRow(screenshot());
    row->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(row.get()));
    const QPointF background(160, 2);
    QEvent leave(QEvent::Leave); // the pointer may sit where the row appeared
    QCoreApplication::sendEvent(row.get(), &leave);
    ASSERT_FALSE(row->isHovered());
    EXPECT_TRUE(testing::pixelNear(row->grab().toImage(), background, VantTheme::alabasterSurface()));

    QEnterEvent enter(QPointF(160, 24), QPointF(160, 24), QPointF(160, 24));
    QCoreApplication::sendEvent(row.get(), &enter);
    EXPECT_TRUE(row->isHovered());
    QColor tint = VantTheme::warmGoldSoft();
    tint.setAlphaF(0.65f);
    const QImage hovered = row->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_TRUE(testing::pixelNear(hovered, background, tint, 3));

    QCoreApplication::sendEvent(row.get(), &leave);
    EXPECT_FALSE(row->isHovered());
    EXPECT_TRUE(testing::pixelNear(row->grab().toImage(), background, VantTheme::alabasterSurface()));
}

} // namespace
} // namespace vantorell
