#include "Vantorell/Services/Scrolling/ScrollingCaptureService.h"

#include "EventLoopWait.h"
#include "ManualScheduler.h"
#include "ScrollingScene.h"
#include "TestDisplayServer.h"
#include "TestPointerInput.h"
#include "Vantorell/Services/Capture/ScreenCaptureError.h"
#include "Vantorell/Services/Capture/ScreenCoordinateHelper.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

using namespace std::chrono_literals;
using ErrorKind = ScrollingCaptureError::Kind;
using platform::Display;
using testing::ScrollingScene;
using testing::TestDisplayServer;
using testing::TestPointerInput;

// A page taller than the screen, shown over the whole display and moved `rowsPerClick` rows by
// each wheel notch, never past its end. Its pixels are noise, so every row is its own.
struct ScrollingPage {
    QImage image;
    QRect viewport;
    int rowsPerClick = 60;
    int offset = 0;

    static QImage noise(int width, int height) {
        QImage page(width, height, QImage::Format_RGB32);
        QRandomGenerator random(7);
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(page.scanLine(y));
            for (int x = 0; x < width; ++x)
                row[x] = random.generate() | 0xff000000;
        }
        return page;
    }

    int maxOffset() const { return std::max(0, int(image.height()) - viewport.height()); }

    void turn(int clicks) { offset = std::clamp(offset + clicks * rowsPerClick, 0, maxOffset()); }

    QImage paint(const QRect& region) const { return paint(region, offset); }

    // The page as it looked scrolled to `shownOffset`.
    QImage paint(const QRect& region, int shownOffset) const {
        QImage grab(region.size(), QImage::Format_RGB32);
        grab.fill(Qt::black);
        QPainter painter(&grab);
        painter.drawImage(viewport.topLeft() - region.topLeft(), image,
                          QRect(0, shownOffset, viewport.width(), viewport.height()));
        return grab;
    }
};

class ScrollingCaptureServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        screen = QGuiApplication::primaryScreen();
        display = ScreenCoordinateHelper::deviceGeometry(screen);
        server.content.displays.push_back(Display{1, screen->name(), display});
        page.viewport = display;
        page.image = ScrollingPage::noise(display.width(), 1500);
        server.regionPainter = [this](const QRect& region) {
            const QImage grab = page.paint(region);
            if (onGrab)
                onGrab(int(server.regionGrabs.size()) - 1);
            return grab;
        };
        input.onWheel = [this](int clicks) {
            page.turn(clicks);
            if (onWheel)
                onWheel();
        };
        service.blockingPause = [this](Millis pause) { pauses.push_back(pause); };
    }

    // Runs a capture to its end, moving the clock on by hand, and returns its result or rethrows.
    ScrollingStitcher::StitchResult capture(const QRectF& selection, int maxFrames = 22) {
        const auto outcome = testing::watchTask(service.captureAndStitch(screen, selection, maxFrames));
        EXPECT_TRUE(testing::advanceUntil(scheduler, [&] { return outcome->finished; }))
            << "the capture never ended";
        if (outcome->error)
            std::rethrow_exception(outcome->error);
        return outcome->value.value_or(ScrollingStitcher::StitchResult{});
    }

    std::optional<ErrorKind> failureOf(const QRectF& selection, int maxFrames = 22) {
        try {
            capture(selection, maxFrames);
        } catch (const ScrollingCaptureError& error) {
            return error.kind();
        }
        return std::nullopt;
    }

    std::size_t grabs() const { return server.regionGrabs.size(); }
    std::size_t steps() const { return pauses.size() / ScrollingCaptureService::eventsPerStep; }

    QScreen* screen = nullptr;
    QRect display;
    TestDisplayServer server;
    TestPointerInput input;
    testing::ManualScheduler scheduler;
    ScrollingCaptureService service{input, &server, scheduler};
    ScrollingPage page;
    std::vector<Millis> pauses;
    std::function<void(int index)> onGrab;
    std::function<void()> onWheel;
};

TEST(ScrollingCaptureStepTest, StepIsOverHalfTheHeightWithinLimitsAndShortRegionsStillOverlap) {
    const struct {
        double height;
        int step;
    } cases[] = {{600, 330}, {1000, 480}, {2000, 480}, {200, 120}, {100, 70}, {170, 119}, {30, 21}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        EXPECT_EQ(ScrollingCaptureService::scrollStep(c.height), c.step);
    }
}

TEST_F(ScrollingCaptureServiceTest, AStepIsFourWheelEventsEachFollowedByItsPause) {
    const QPoint at(300, 200);
    const struct {
        int total;
        int clicks;
    } cases[] = {
        // Four events of -82 points: 82, 164, 156, 148 points pending, a notch at every 90.
        {330, 3},
        // Four of -30: one notch once 90 points are pending.
        {120, 1},
        // Four of -5 make no notch, yet every step moves the content.
        {21, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        TestPointerInput fresh;
        ScrollingCaptureService scroller(fresh, &server, scheduler);
        std::vector<Millis> seen;
        scroller.blockingPause = [&](Millis pause) { seen.push_back(pause); };
        scroller.dispatchSmoothScrollDown(c.total, at);
        EXPECT_EQ(seen, std::vector<Millis>(4, 18ms));
        EXPECT_EQ(fresh.totalClicks(), c.clicks);
        for (const TestPointerInput::WheelTurn& turn : fresh.turns)
            EXPECT_EQ(turn.position, at);
    }
}

TEST_F(ScrollingCaptureServiceTest, AScrollingPageComesBackAsOneImageOfThePage) {
    const QRectF selection(100, 50, 400, 300);
    QSignalSpy status(&service, &ScrollingCaptureService::statusTextChanged);
    QSignalSpy capturing(&service, &ScrollingCaptureService::isCapturingChanged);
    const ScrollingStitcher::StitchResult result = capture(selection);

    ASSERT_EQ(page.offset, page.maxOffset()) << "the page was not scrolled to its end";
    EXPECT_EQ(result.image.convertToFormat(QImage::Format_RGB32),
              page.image.copy(100, 50, 400, 300 + page.maxOffset()));
    // A step after every kept capture; two steps that moved nothing at the end of the page stop
    // the loop.
    EXPECT_EQ(steps(), std::size_t(service.capturedFrameCount()) + 1);
    EXPECT_EQ(result.metrics.stitchedFrameCount, service.capturedFrameCount());
    EXPECT_EQ(result.metrics.inputFrameCount, service.capturedFrameCount());

    // The pointer rests on the middle of the region for every notch.
    EXPECT_EQ(input.warps, std::vector<QPoint>{display.topLeft() + QPoint(300, 200)});
    for (const TestPointerInput::WheelTurn& turn : input.turns)
        EXPECT_EQ(turn.position, display.topLeft() + QPoint(300, 200));
    for (const TestDisplayServer::RegionGrab& grab : server.regionGrabs)
        EXPECT_EQ(grab.region, QRect(display.topLeft() + QPoint(100, 50), QSize(400, 300)));

    ASSERT_FALSE(status.isEmpty());
    EXPECT_EQ(status.back().front().toString(),
              QStringLiteral("Stitching %1 frames\u2026").arg(service.capturedFrameCount()));
    EXPECT_EQ(service.statusText(), status.back().front().toString());
    ASSERT_EQ(capturing.size(), 2);
    EXPECT_TRUE(capturing[0][0].toBool());
    EXPECT_FALSE(capturing[1][0].toBool());
    EXPECT_FALSE(service.isCapturing());
}

TEST_F(ScrollingCaptureServiceTest, ContentThatDoesNotScrollIsSteppedTwiceAndKeptOnce) {
    page.rowsPerClick = 0;
    const ScrollingStitcher::StitchResult result = capture(QRectF(100, 50, 400, 300));
    EXPECT_EQ(steps(), 2u);
    EXPECT_EQ(service.capturedFrameCount(), 1);
    EXPECT_EQ(result.metrics.stitchedFrameCount, 1);
    EXPECT_EQ(result.image.convertToFormat(QImage::Format_RGB32), page.image.copy(100, 50, 400, 300));
    EXPECT_EQ(service.statusText(), QStringLiteral("Stitching 1 frame\u2026"));
}

// A terminal's scrollback of numbered lines, dark on white, five lines a notch: every capture
// after a step is kept and the stitch holds every line of the page once, in order.
TEST_F(ScrollingCaptureServiceTest, ATerminalsNumberedLinesComeBackEveryLineOnce) {
    const auto terminal = ScrollingScene::textLines(display.width(), 400, 0,
                                                    ScrollingScene::numberedLines(2601, 240), true, 15);
    page.image = terminal.page;
    page.rowsPerClick = 5 * terminal.lineHeight;
    // The numbers stand at the page's left edge, as a terminal's do.
    const QRect region(0, 50, 598, 300);

    const ScrollingStitcher::StitchResult result = capture(region, 40);

    ASSERT_EQ(page.offset, page.maxOffset()) << "the capture stopped before the page's end";
    EXPECT_EQ(result.metrics.unplacedFrameCount, 0);
    EXPECT_EQ(result.metrics.stitchedFrameCount, service.capturedFrameCount());
    EXPECT_EQ(testing::firstDifferentRow(result.image, page.image.copy(region.x(), region.y(), region.width(),
                                                                       region.height() + page.maxOffset())),
              -1);
}

TEST_F(ScrollingCaptureServiceTest, ALongPageStopsAtTheFrameLimitWithoutAScrollAfterTheLastCapture) {
    page.image = ScrollingPage::noise(display.width(), 10000);
    const ScrollingStitcher::StitchResult result = capture(QRectF(100, 50, 400, 200), 22);
    // Each capture after a step is taken again, to see the page settled.
    EXPECT_EQ(grabs(), 22u + 21u);
    EXPECT_EQ(steps(), 21u);
    EXPECT_EQ(service.capturedFrameCount(), 22);
    EXPECT_EQ(result.image.convertToFormat(QImage::Format_RGB32),
              page.image.copy(100, 50, 400, 200 + page.offset));
}

// A page that redraws in its own time after the wheel, as pages on a busy machine do: it shows no
// move for a while after each step, or is caught half redrawn, or both. Every capture kept is a
// whole page, and the stitch is the page itself to its end.
TEST_F(ScrollingCaptureServiceTest, APageThatRedrawsLateIsWaitedForAndNeverKeptHalfDrawn) {
    const struct {
        const char* name;
        Millis late;
        bool halfDrawn;
    } cases[] = {
        {"shown a second after the step", 1000ms, false},
        {"caught half redrawn", 0ms, true},
        {"late, then half redrawn", 700ms, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        page.offset = 0;
        int shown = 0;
        std::optional<SteadyTime> redrawAt;
        bool halfPending = false;
        onWheel = [&] {
            redrawAt = scheduler.now() + c.late;
            halfPending = c.halfDrawn;
        };
        server.regionPainter = [&](const QRect& region) {
            if (redrawAt && scheduler.now() >= *redrawAt) {
                if (std::exchange(halfPending, false)) {
                    // The top half redrawn, the bottom half not yet.
                    QImage grab = page.paint(region);
                    const QImage before = page.paint(region, shown);
                    const int half = region.height() / 2;
                    QPainter(&grab).drawImage(QPoint(0, half), before, QRect(0, half, region.width(), half));
                    return grab;
                }
                shown = page.offset;
                redrawAt.reset();
            }
            return page.paint(region, shown);
        };

        const ScrollingStitcher::StitchResult result = capture(QRectF(100, 50, 400, 300));
        EXPECT_EQ(page.offset, page.maxOffset()) << "the capture stopped before the page's end";
        EXPECT_EQ(result.metrics.unplacedFrameCount, 0);
        EXPECT_EQ(result.image.convertToFormat(QImage::Format_RGB32),
                  page.image.copy(100, 50, 400, 300 + page.maxOffset()));
    }
}

TEST_F(ScrollingCaptureServiceTest, FinishKeepsTheCaptureUnderWayAndStitchesWhatWasKept) {
    SCOPED_TRACE("before the first capture completes");
    onGrab = [this](int) { service.requestFinish(); };
    ScrollingStitcher::StitchResult result = capture(QRectF(100, 50, 400, 300));
    EXPECT_EQ(grabs(), 1u);
    EXPECT_TRUE(input.turns.empty());
    EXPECT_EQ(result.metrics.stitchedFrameCount, 1);

    SCOPED_TRACE("during the pause after a step");
    onGrab = nullptr;
    server.regionGrabs.clear();
    page.offset = 0;
    int wheels = 0;
    onWheel = [&] {
        if (++wheels == 1)
            service.requestFinish();
    };
    result = capture(QRectF(100, 50, 400, 300));
    EXPECT_EQ(grabs(), 1u);
    EXPECT_EQ(service.capturedFrameCount(), 1);
}

TEST_F(ScrollingCaptureServiceTest, CancelBeforeTheStitchEndsWithCancelledWhateverTheLoopWasDoing) {
    const struct {
        const char* when;
        int rowsPerClick;
        int maxFrames;
        int cancelAtGrab; // -1: during the pointer's settling
        bool cancelAtWheel;
    } cases[] = {
        {"while the pointer settles", 60, 22, -1, false},
        {"during the first capture", 60, 22, 0, false},
        {"during a step", 60, 22, 99, true},
        {"during the capture that ends an unmoving page", 0, 22, 2, false},
        {"during the last capture the limit allows", 60, 2, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        server.regionGrabs.clear();
        page.offset = 0;
        page.rowsPerClick = c.rowsPerClick;
        input.onWarp = [&](const QPoint&) {
            if (c.cancelAtGrab < 0)
                service.requestCancel();
        };
        onGrab = [&](int index) {
            if (index == c.cancelAtGrab)
                service.requestCancel();
        };
        onWheel = [&] {
            if (c.cancelAtWheel)
                service.requestCancel();
        };
        EXPECT_EQ(failureOf(QRectF(100, 50, 400, 300), c.maxFrames), ErrorKind::cancelled);
        EXPECT_FALSE(service.isCapturing());
        EXPECT_EQ(service.statusText(), QStringLiteral("Scrolling\u2026"));
    }
    EXPECT_EQ(ScrollingCaptureError(ErrorKind::cancelled).message(),
              QStringLiteral("Scrolling capture cancelled."));
}

TEST_F(ScrollingCaptureServiceTest, FinishOrCancelDuringTheStitchChangesNothing) {
    QObject::connect(&service, &ScrollingCaptureService::statusTextChanged, &service,
                     [this](const QString& text) {
                         if (text.startsWith(QStringLiteral("Stitching"))) {
                             service.requestCancel();
                             service.requestFinish();
                         }
                     });
    const ScrollingStitcher::StitchResult result = capture(QRectF(100, 50, 400, 300));
    EXPECT_EQ(result.image.convertToFormat(QImage::Format_RGB32),
              page.image.copy(100, 50, 400, 300 + page.maxOffset()));
}

TEST_F(ScrollingCaptureServiceTest, NoFramesAllowedCapturesNothing) {
    EXPECT_EQ(failureOf(QRectF(100, 50, 400, 300), 0), ErrorKind::noFramesCaptured);
    EXPECT_EQ(ScrollingCaptureError(ErrorKind::noFramesCaptured).message(),
              QStringLiteral("No scrolling frames were captured."));
    input.onWarp = [this](const QPoint&) { service.requestCancel(); };
    EXPECT_EQ(failureOf(QRectF(100, 50, 400, 300), 0), ErrorKind::cancelled);
    EXPECT_EQ(grabs(), 0u);
}

TEST_F(ScrollingCaptureServiceTest, WithoutInputTrustItPromptsAndTouchesNothing) {
    server.inputTrust = false;
    QSignalSpy capturing(&service, &ScrollingCaptureService::isCapturingChanged);
    QSignalSpy status(&service, &ScrollingCaptureService::statusTextChanged);
    QSignalSpy count(&service, &ScrollingCaptureService::capturedFrameCountChanged);
    EXPECT_EQ(failureOf(QRectF(100, 50, 400, 300)), ErrorKind::accessibilityDenied);
    EXPECT_EQ(server.inputTrustRequests, 1);
    EXPECT_TRUE(capturing.isEmpty() && status.isEmpty() && count.isEmpty());
    EXPECT_TRUE(input.warps.empty());
    EXPECT_EQ(server.contentQueries, 0);
}

TEST_F(ScrollingCaptureServiceTest, ARegionAtTheDisplaysEdgeStartsTwentyPointsInside) {
    const int w = display.width();
    const int h = display.height();
    const struct {
        QRectF selection;
        QRect grabbed;
    } cases[] = {
        {QRectF(w - 5, 10, 100, 100), QRect(w - 20, 10, 20, 100)},
        {QRectF(10, h - 5, 100, 100), QRect(10, h - 20, 100, 20)},
        {QRectF(-30, -30, 100, 100), QRect(0, 0, 100, 100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grabbed.x());
        server.regionGrabs.clear();
        capture(c.selection, 1);
        ASSERT_EQ(grabs(), 1u);
        EXPECT_EQ(server.regionGrabs[0].region, c.grabbed.translated(display.topLeft()));
    }
}

TEST_F(ScrollingCaptureServiceTest, OwnWindowsAreLeftOutOfEveryCapture) {
    server.content.windows.push_back(platform::WindowInfo{0x5000077,
                                                          QCoreApplication::applicationPid(),
                                                          QStringLiteral("vantorell"),
                                                          {},
                                                          QRect(0, 0, 316, 48),
                                                          3,
                                                          true});
    server.content.windows.push_back(
        platform::WindowInfo{0x5000078, 4242, QStringLiteral("Editor"), {}, QRect(0, 0, 400, 400), 0, true});
    page.rowsPerClick = 0;
    capture(QRectF(100, 50, 400, 300));
    ASSERT_FALSE(server.regionGrabs.empty());
    for (const TestDisplayServer::RegionGrab& grab : server.regionGrabs)
        EXPECT_EQ(grab.leftOut, std::vector<platform::WindowId>{0x5000077});
}

TEST_F(ScrollingCaptureServiceTest, NoDisplayIsReportedAsSuch) {
    server.content.displays.clear();
    try {
        capture(QRectF(100, 50, 400, 300));
        ADD_FAILURE() << "no error";
    } catch (const ScreenCaptureError& error) {
        EXPECT_EQ(error.kind(), ScreenCaptureError::Kind::noDisplayFound);
    }
    EXPECT_FALSE(service.isCapturing());
}

// Frames of a terminal's numbered lines and of a document, changed the ways a page changes while
// it is captured: scrolled by whole lines (however sparse the text), or only a caret or a clock.
TEST(ScrollingCaptureFramesTest, AnyScrollOfWholeLinesChangesAFrameButACaretOrAClockDoesNot) {
    const auto terminal =
        ScrollingScene::textLines(598, 400, 0, ScrollingScene::numberedLines(2690, 300), true, 15);
    QStringList fewLines(200);
    fewLines[30] = QStringLiteral("total 42");
    fewLines[36] = QStringLiteral("done.");
    const auto sparse = ScrollingScene::textLines(598, 400, 0, fewLines, true, 15);
    const auto document =
        ScrollingScene::textLines(500, 420, 36, ScrollingScene::proseLines(200, 9), false, 18);
    const QImage frame = terminal.frame(0);

    const auto withBlock = [](QImage image, const QRect& block, QRgb colour) {
        QPainter(&image).fillRect(block, colour);
        return image;
    };
    const auto withClock = [&](const QString& time) {
        QImage image = document.frame(0);
        QPainter painter(&image);
        painter.fillRect(QRect(400, 0, 100, 35), qRgb(236, 236, 240));
        painter.drawText(QRect(400, 0, 100, 35), Qt::AlignCenter, time);
        return image;
    };
    struct Case {
        const char* name;
        QImage before;
        QImage after;
        bool equal;
    };
    const Case cases[] = {
        {"the same frame", frame, frame, true},
        {"the same frame with noise", frame, testing::withNoise(frame, 5), true},
        {"a caret appears", frame, withBlock(frame, QRect(40, 15 * 6 + 2, 8, 13), Qt::black), true},
        {"a caret goes", withBlock(frame, QRect(40, 15 * 6 + 2, 8, 13), Qt::black), frame, true},
        {"a clock ticks", withClock(QStringLiteral("12:00:01")), withClock(QStringLiteral("12:00:02")), true},
        {"scrolled one line", frame, terminal.frame(15), false},
        {"scrolled 25 lines", frame, terminal.frame(25 * 15), false},
        {"scrolled past the frame", frame, terminal.frame(60 * 15), false},
        {"a sparse page scrolled one line", sparse.frame(20 * 15), sparse.frame(21 * 15), false},
        {"a document scrolled three lines", document.frame(0), document.frame(3 * 18), false},
        {"another size", frame, frame.copy(0, 0, 598, 399), false},
        {"no pixels", QImage(), QImage(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScrollingCaptureService::areFramesEffectivelyEqual(c.before, c.after), c.equal);
    }
}

// A mostly white page of text-like lines, where the stitcher cannot tell a 1 to 3 row scroll from
// a 4 row one.
QImage linedPage(int height, int headerRows = 0) {
    QImage page(300, height, QImage::Format_RGB32);
    page.fill(Qt::white);
    QRandomGenerator random(3);
    for (int top = 6; top + 10 < height; top += 17)
        for (int y = top; y < top + 10; ++y)
            for (int x = 10; x < 290; ++x)
                if (random.bounded(4) == 0)
                    page.setPixel(x, y, qRgb(30, 30, 30));
    for (int y = 0; y < headerRows; ++y)
        for (int x = 0; x < 300; ++x)
            page.setPixel(x, y, qRgb(40, 60 + (x % 50), 200));
    return page;
}

TEST(ScrollingCaptureFramesTest, AScrollOfOneToThreeRowsIsTiny) {
    const QImage page = linedPage(600);
    const QImage first = page.copy(0, 0, 300, 400);
    for (const int shift : {1, 2, 3}) {
        SCOPED_TRACE(shift);
        EXPECT_TRUE(ScrollingCaptureService::isTinyScroll(first, page.copy(0, shift, 300, 400)));
    }
    for (const int shift : {4, 17, 40, 150}) {
        SCOPED_TRACE(shift);
        EXPECT_FALSE(ScrollingCaptureService::isTinyScroll(first, page.copy(0, shift, 300, 400)));
    }
    EXPECT_FALSE(ScrollingCaptureService::isTinyScroll(first, first));
    EXPECT_FALSE(ScrollingCaptureService::isTinyScroll(first, ScrollingPage::noise(300, 400)));

    // A fixed toolbar above the content does not hide the content's tiny move.
    QImage framed = page.copy(0, 2, 300, 400);
    QPainter(&framed).drawImage(0, 0, linedPage(40, 40));
    QImage firstFramed = first;
    QPainter(&firstFramed).drawImage(0, 0, linedPage(40, 40));
    EXPECT_TRUE(ScrollingCaptureService::isTinyScroll(firstFramed, framed));
}

} // namespace
} // namespace vantorell
