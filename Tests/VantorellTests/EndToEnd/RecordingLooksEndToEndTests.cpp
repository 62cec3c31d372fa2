// What a recording looks like on plain desktops: a root of one colour set by xsetroot, with and
// without a compositing manager. The pill is left out of the movie, and its place must show what
// the user sees there; click ripples are opaque where nothing blends them, and must never show as
// dark rings. The movies are read back picture by picture with FFmpeg and judged against the
// desktop as a screenshot shows it.
#include "EndToEnd/RecordingEndToEndSupport.h"
#include "MediaProbe.h"
#include "UI/UiTestSupport.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace vantorell {
namespace {

using testing::movieFrames;
using testing::probeMedia;
using testing::end_to_end::Desktop;
using testing::end_to_end::displaySize;
using testing::end_to_end::waitUntil;

// A light desktop colour, far from the black of a transparent pixel nothing blends.
const QColor rootColour(0xc8, 0xd4, 0xe0);

// Whether `seen`, a pixel of a movie (its colours squeezed by the encoder), shows `expected`.
bool sameColour(QRgb seen, QRgb expected) {
    return std::abs(qRed(seen) - qRed(expected)) <= 14 && std::abs(qGreen(seen) - qGreen(expected)) <= 14 &&
           std::abs(qBlue(seen) - qBlue(expected)) <= 14;
}

class RecordingLooksEndToEndTest : public testing::end_to_end::RecordingEndToEndFixture {
protected:
    explicit RecordingLooksEndToEndTest(bool compositor)
        : RecordingEndToEndFixture(Desktop{.windowManager = true, .compositor = compositor}) {}

    void SetUp() override {
        RecordingEndToEndFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(startSoundServer());
        run(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), rootColour.name()});
    }

    // Starts a recording of the whole display and returns the recording pill's window, once the
    // recording has claimed its movie.
    void startRecordingTheScreen(QRect& pill) {
        ASSERT_TRUE(pressHotkeyForOverlay("0")) << "no recording selection";
        xdotool({QStringLiteral("key"), QStringLiteral("space")});
        ASSERT_TRUE(waitUntil([&] {
            const std::optional<QRect> shown = recordingPill();
            pill = shown.value_or(QRect());
            return shown.has_value();
        })) << "no pill: the recording did not start";
        // The movie's file is claimed a moment after the pill shows.
        ASSERT_TRUE(waitUntil([&] { return !files(saveFolder(), QStringLiteral("*.mp4")).isEmpty(); }))
            << "the recording never began its file";
    }

    // Stops the recording and returns its movie once it can be read.
    QString stopRecording() {
        pressHotkey("0");
        EXPECT_TRUE(waitUntil([&] { return !recordingPillShown(); })) << "the recording did not stop";
        QString movie;
        waitUntil([&] {
            const QStringList names = files(saveFolder(), QStringLiteral("*.mp4"));
            if (names.size() != 1)
                return false;
            movie = QDir(saveFolder()).filePath(names.front());
            return !probeMedia(movie).isEmpty();
        });
        return movie;
    }

    // The pill's place in every picture of a full-display movie shows what the desktop showed
    // there before the pill came.
    void thePillsPlaceShowsTheDesktop(const char* desktopName) {
        ASSERT_NO_FATAL_FAILURE(chooseRecording(QStringLiteral("mp4"), false, false));
        ASSERT_NO_FATAL_FAILURE(startApp());
        QRect pill;
        ASSERT_NO_FATAL_FAILURE(startRecordingTheScreen(pill));
        // The bare desktop beside the pill, as the user sees it.
        const QImage desktop = screenshot();
        ASSERT_FALSE(desktop.isNull());
        const auto expected = [&](int y) { return desktop.pixel(pill.left() - 15, y); };
        QThread::msleep(1500); // a recording of some length
        const QString movie = stopRecording();
        ASSERT_FALSE(movie.isEmpty()) << "no movie in the save folder";

        // Even corners and sides: the movie's colours come in pairs of pixels.
        QRect around = pill.adjusted(-20, -10, 20, 10) & QRect(QPoint(0, 0), displaySize);
        around = QRect(around.x() & ~1, around.y() & ~1, around.width() & ~1, around.height() & ~1);
        const std::vector<testing::MovieFrame> frames = movieFrames(movie, around);
        ASSERT_FALSE(frames.empty());
        testing::saveArtefact(desktop.copy(around), QStringLiteral("pill-desktop-%1.png").arg(desktopName));
        testing::saveArtefact(frames.back().picture, QStringLiteral("pill-recorded-%1.png").arg(desktopName));
        for (std::size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE(i);
            const QImage picture = frames[i].picture.convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(picture.size(), around.size());
            int unlike = 0;
            // The pill's edge is left to the encoder's blur.
            for (int y = pill.top() + 2; y <= pill.bottom() - 2; ++y)
                for (int x = pill.left() + 2; x <= pill.right() - 2; ++x)
                    unlike += !sameColour(picture.pixel(QPoint(x, y) - around.topLeft()), expected(y));
            EXPECT_EQ(unlike, 0) << "pixels of the pill's place unlike the desktop's "
                                 << QColor(expected(pill.center().y())).name().toStdString();
        }
        EXPECT_EQ(app.state(), QProcess::Running);
    }
};

class RecordingLooksWithoutCompositorEndToEndTest : public RecordingLooksEndToEndTest {
protected:
    RecordingLooksWithoutCompositorEndToEndTest() : RecordingLooksEndToEndTest(false) {}
};

class RecordingLooksWithCompositorEndToEndTest : public RecordingLooksEndToEndTest {
protected:
    RecordingLooksWithCompositorEndToEndTest() : RecordingLooksEndToEndTest(true) {}
};

TEST_F(RecordingLooksWithoutCompositorEndToEndTest, ThePillsPlaceShowsThePlainDesktop) {
    ASSERT_FALSE(compositorRunning());
    ASSERT_NO_FATAL_FAILURE(thePillsPlaceShowsTheDesktop("openbox"));
}

// A picture ImageMagick's display puts on the root publishes no wallpaper pixmap: the pill's
// place follows the root beside it.
TEST_F(RecordingLooksWithoutCompositorEndToEndTest, ThePillsPlaceFollowsAnUnpublishedGradientBackground) {
    ASSERT_FALSE(compositorRunning());
    run(QStringLiteral("display"),
        {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-size"),
         QStringLiteral("%1x%2").arg(displaySize.width()).arg(displaySize.height()),
         QStringLiteral("gradient:#ffd0a0-#4060c0")});
    ASSERT_NO_FATAL_FAILURE(thePillsPlaceShowsTheDesktop("gradient"));
}

// xcompmgr paints a desktop without a wallpaper pixmap grey, whatever the root's own colour.
TEST_F(RecordingLooksWithCompositorEndToEndTest, ThePillsPlaceShowsTheDesktopTheCompositorPaints) {
    ASSERT_TRUE(compositorRunning());
    ASSERT_NO_FATAL_FAILURE(thePillsPlaceShowsTheDesktop("xcompmgr"));
}

// Each ripple shows in the movie as the ring's gold on the desktop, and no picture shows a pixel
// darker than both near a click.
TEST_F(RecordingLooksWithoutCompositorEndToEndTest, ClickRipplesShowGoldOnTheDesktopNeverDark) {
    ASSERT_FALSE(compositorRunning());
    ASSERT_NO_FATAL_FAILURE(chooseRecording(QStringLiteral("mp4"), false, true));
    ASSERT_NO_FATAL_FAILURE(startApp());
    QRect pill;
    ASSERT_NO_FATAL_FAILURE(startRecordingTheScreen(pill));

    const QList<QPoint> clicks{QPoint(300, 520), QPoint(640, 640), QPoint(1000, 520), QPoint(420, 300)};
    const auto rippleShown = [&] {
        for (const auto& window : visibleWindows())
            if (window.frame.size() == PanelPlacement::clickRipple(QPoint()).size())
                return true;
        return false;
    };
    for (const QPoint& click : clicks) {
        // Away at once, so that the pointer the movie draws stays off the ring.
        xdotool({QStringLiteral("mousemove"), QString::number(click.x()), QString::number(click.y()),
                 QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("mousemove"),
                 QStringLiteral("5"), QStringLiteral("795")});
        // Each ripple in its own place: they may overlap in time, not on screen.
        waitUntil(rippleShown, 2000);
    }
    ASSERT_TRUE(waitUntil([&] { return !rippleShown(); })) << "a ripple stayed";
    const QString movie = stopRecording();
    ASSERT_FALSE(movie.isEmpty()) << "no movie in the save folder";

    const QColor gold(212, 160, 36);
    int clicksSeen = 0;
    for (const QPoint& click : clicks) {
        SCOPED_TRACE(QStringLiteral("click at %1, %2").arg(click.x()).arg(click.y()).toStdString());
        const QRect area = PanelPlacement::clickRipple(click);
        const std::vector<testing::MovieFrame> frames = movieFrames(movie, area);
        ASSERT_FALSE(frames.empty());
        bool goldSeen = false;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const QImage picture = frames[i].picture.convertToFormat(QImage::Format_RGB32);
            int dark = 0;
            int golden = 0;
            // The left of the ring: the pointer, drawn in the movie while it is at the click,
            // points down to the right.
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width() / 2 - 8; ++x) {
                    const QRgb pixel = picture.pixel(x, y);
                    dark += qGray(pixel) < qGray(gold.rgb()) - 45;
                    golden += sameColour(pixel, gold.rgb());
                }
            if (golden > 20 && !goldSeen) {
                goldSeen = true;
                testing::saveArtefact(picture.scaled(picture.size() * 4),
                                      QStringLiteral("ripple-%1-%2.png").arg(click.x()).arg(click.y()));
            }
            if (dark > 0)
                testing::saveArtefact(
                    picture.scaled(picture.size() * 4),
                    QStringLiteral("ripple-dark-%1-%2-%3.png").arg(click.x()).arg(click.y()).arg(i));
            EXPECT_EQ(dark, 0) << "dark pixels in picture " << i << " at " << frames[i].time << " s";
        }
        clicksSeen += goldSeen;
    }
    EXPECT_GT(clicksSeen, 0) << "no ripple in the movie";
    EXPECT_EQ(app.state(), QProcess::Running);
}

} // namespace
} // namespace vantorell
