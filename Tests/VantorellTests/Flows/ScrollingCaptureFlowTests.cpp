#include "Vantorell/Flows/ScrollingCaptureFlow.h"

#include "App/CaptureTestSupport.h"
#include "EventLoopWait.h"
#include "Flows/CaptureStageTestSupport.h"
#include "TestDisplayServer.h"
#include "TestInputMonitor.h"
#include "TestPointerInput.h"
#include "UI/SelectionOverlayTestSupport.h"
#include "Vantorell/Flows/CaptureErrorReporter.h"
#include "Vantorell/Flows/CapturePresenter.h"
#include "Vantorell/Flows/CaptureStage.h"
#include "Vantorell/Services/Capture/ScreenCaptureService.h"
#include "Vantorell/Services/Capture/ScreenCoordinateHelper.h"
#include "Vantorell/Services/Input/AccessibilityPermissionService.h"
#include "Vantorell/Services/Scrolling/ScrollingCaptureService.h"
#include "Vantorell/UI/AreaSelection/AreaSelectionController.h"
#include "Vantorell/UI/AreaSelection/AreaSelectionOverlayView.h"
#include "Vantorell/UI/Common/DaylightButton.h"
#include "Vantorell/UI/Common/FloatingPanel.h"
#include "Vantorell/UI/Common/PillCancelButton.h"
#include "Vantorell/UI/OverlaySession/KeyHandlingOverlayPanel.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayCardView.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayController.h"
#include "Vantorell/UI/ScrollingPill/ScrollingCapturePillController.h"
#include "Vantorell/UI/ScrollingPill/ScrollingCapturePillView.h"
#include "VantorellCore/History/CaptureHistoryStore.h"
#include "VantorellCore/Preferences/AppPreferences.h"
#include "VantorellCore/Preferences/InMemorySettingsStore.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

using namespace std::chrono_literals;
using testing::SeenToast;
using testing::TestDisplayServer;
using testing::TestPointerInput;

class ScrollingCaptureFlowTest : public testing::CaptureStageTest {
protected:
    void SetUp() override {
        CaptureStageTest::SetUp();
        preferences.setSaveFolderPath(home.filePath(QStringLiteral("Captures")));
        QScreen* screen = QGuiApplication::primaryScreen();
        display = ScreenCoordinateHelper::deviceGeometry(screen);
        server.content.displays.push_back(platform::Display{1, screen->name(), display});
        // A page of horizontal bands, 40 rows moved per wheel notch, 1200 rows long.
        server.regionPainter = [this](const QRect& region) {
            QImage grab(region.size(), QImage::Format_RGB32);
            for (int y = 0; y < grab.height(); ++y) {
                const int row = region.y() - display.y() + y + offset;
                for (int x = 0; x < grab.width(); ++x)
                    grab.setPixel(x, y, qRgb((row * 37) & 0xff, (row * 11 + x) & 0xff, (row / 3) & 0xff));
            }
            return grab;
        };
        input.onWheel = [this](int clicks) {
            offset = std::clamp(offset + clicks * 40, 0, 600);
            if (onWheel)
                onWheel();
        };
        service.blockingPause = [](Millis) {};
        QObject::connect(&stage, &CaptureStage::prepared, [this] { ++prepares; });
        QCursor::setPos(screen->geometry().center());
    }
    void TearDown() override {
        pill.hide();
        CaptureStageTest::TearDown();
    }

    void dragOver(const QPointF& from, const QPointF& to) {
        AreaSelectionOverlayView* view = areaSelection.viewOn(QGuiApplication::primaryScreen());
        ASSERT_NE(view, nullptr);
        testing::drag(view, from, to);
    }

    // Moves the clock on until the flow has ended.
    void runToTheEnd() {
        ASSERT_TRUE(testing::advanceUntil(scheduler, [this] { return !flow.isCapturing(); }))
            << "the capture never ended";
    }

    QTemporaryDir home;
    testing::ScopedSharedDisplayServer useServer{server};
    TestPointerInput input;
    QRect display;
    int offset = 0;
    int prepares = 0;
    std::function<void()> onWheel;
    ScrollingCaptureService service{input, &server, scheduler};
    ScrollingCapturePillController pill;
    testing::TestInputMonitor inputMonitor;
    ScrollingCaptureFlow flow{
        stage, ScrollingCaptureFlow::Parts{service, pill, accessibility, toasts, presenter, &inputMonitor}};
};

TEST_F(ScrollingCaptureFlowTest, LabelsCarryTheStitchedFramesAndTheSize) {
    EXPECT_EQ(ScrollingCaptureFlow::sourceLabel(7), QStringLiteral("Scroll (7f)"));
    EXPECT_EQ(ScrollingCaptureFlow::sourceLabel(1), QStringLiteral("Scroll (1f)"));
    EXPECT_EQ(ScrollingCaptureFlow::resultTitle(1), QStringLiteral("Stitched 1 Frame"));
    EXPECT_EQ(ScrollingCaptureFlow::resultTitle(7), QStringLiteral("Stitched 7 Frames"));
    EXPECT_EQ(ScrollingCaptureFlow::resultSubtitle(400, 2350), QStringLiteral("400 \u00d7 2350 px"));
    EXPECT_EQ(ScrollingCaptureFlow::resultSubtitle(400, 2350, 1),
              QStringLiteral("400 \u00d7 2350 px \u00b7 the last frame could not be matched"));
    EXPECT_EQ(ScrollingCaptureFlow::resultSubtitle(400, 2350, 3),
              QStringLiteral("400 \u00d7 2350 px \u00b7 the last 3 frames could not be matched"));
}

TEST_F(ScrollingCaptureFlowTest, ADragOverAScrollingPageEndsInOneTallImageWithItsToast) {
    presenter.presentCapturedScreenshot(QImage(10, 10, QImage::Format_RGB32), QStringLiteral("Earlier"));
    flow.startScrollingCapture();
    EXPECT_EQ(prepares, 1);
    EXPECT_EQ(card.panel(), nullptr) << "the card goes before the selection";
    ASSERT_TRUE(areaSelection.isSelecting());
    EXPECT_EQ(server.regionGrabs.size(), 0u) << "the selection runs over the live screen";

    dragOver({100, 50}, {500, 350});
    ASSERT_NE(pill.panel(), nullptr);
    EXPECT_TRUE(flow.isCapturing());
    scheduler.advance(99ms);
    EXPECT_FALSE(service.isCapturing()) << "the capture starts 100 ms after the pill";
    scheduler.advance(1ms);
    EXPECT_TRUE(service.isCapturing());
    runToTheEnd();

    EXPECT_EQ(pill.panel(), nullptr);
    ASSERT_EQ(history.items().size(), 2u);
    const QImage image = history.items().front().screenshotImage().value_or(QImage());
    EXPECT_EQ(image.size(), QSize(400, 300 + 600));
    const int frames = service.capturedFrameCount();
    EXPECT_EQ(historyTitles().front(), ScrollingCaptureFlow::sourceLabel(frames));
    EXPECT_EQ(testing::shownToast(toasts),
              (SeenToast{ScrollingCaptureFlow::resultTitle(frames), QStringLiteral("400 \u00d7 900 px"),
                         QStringLiteral("arrow.up.and.down.text.horizontal"), false, std::nullopt}));
    EXPECT_TRUE(testing::staysFor(toasts, scheduler, 3.0));
}

// A page that, after two steps, jumps to content the earlier frames never showed: the image ends
// with what could be placed and the toast says that the last frame could not be matched.
TEST_F(ScrollingCaptureFlowTest, AFrameThatCannotBePlacedIsLeftOutAndTheToastSaysSo) {
    const auto bands = server.regionPainter;
    server.regionPainter = [&](const QRect& region) {
        if (offset < 120)
            return bands(region);
        QImage other(region.size(), QImage::Format_RGB32);
        for (int y = 0; y < other.height(); ++y)
            for (int x = 0; x < other.width(); ++x)
                other.setPixel(x, y, qRgb((x * 7 + y * 13) & 0xff, (x * y) & 0xff, (y * 29) & 0xff));
        return other;
    };
    flow.startScrollingCapture();
    dragOver({100, 50}, {500, 350});
    runToTheEnd();

    ASSERT_EQ(history.items().size(), 1u);
    const QImage image = history.items().front().screenshotImage().value_or(QImage());
    const auto toast = testing::shownToast(toasts);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->subtitle, ScrollingCaptureFlow::resultSubtitle(image.width(), image.height(), 1));
    EXPECT_EQ(historyTitles().front(), ScrollingCaptureFlow::sourceLabel(service.capturedFrameCount() - 1));
}

TEST_F(ScrollingCaptureFlowTest, TheFinishButtonStitchesTheFramesSoFar) {
    flow.startScrollingCapture();
    dragOver({100, 50}, {500, 350});
    int wheels = 0;
    onWheel = [&] {
        if (++wheels == 2)
            pill.view()->finishButton()->click();
    };
    runToTheEnd();
    EXPECT_EQ(service.capturedFrameCount(), 2);
    ASSERT_EQ(history.items().size(), 1u);
    EXPECT_EQ(historyTitles().front(), QStringLiteral("Scroll (2f)"));
}

TEST_F(ScrollingCaptureFlowTest, CancelEndsWithoutImageHistoryOrToastAlsoBeforeTheCaptureStarts) {
    SCOPED_TRACE("during the capture");
    flow.startScrollingCapture();
    dragOver({100, 50}, {500, 350});
    onWheel = [&] { pill.view()->cancelButton()->click(); };
    runToTheEnd();
    EXPECT_EQ(pill.panel(), nullptr);
    EXPECT_TRUE(history.items().empty());
    EXPECT_FALSE(testing::shownToast(toasts));

    SCOPED_TRACE("in the pause before the capture");
    onWheel = nullptr;
    input.warps.clear();
    input.turns.clear();
    flow.startScrollingCapture();
    dragOver({100, 50}, {500, 350});
    scheduler.advance(50ms);
    pill.view()->cancelButton()->click();
    EXPECT_NE(pill.panel(), nullptr) << "the pill never hides itself";
    runToTheEnd();
    EXPECT_TRUE(input.warps.empty()) << "the page was touched";
    EXPECT_TRUE(input.turns.empty());
    EXPECT_EQ(pill.panel(), nullptr);
    EXPECT_TRUE(history.items().empty());
    EXPECT_FALSE(testing::shownToast(toasts));
}

// The keyboard stays with the scrolled program, so Escape is heard from there: it ends the capture
// as Cancel does, while other keys and Escape after the end do nothing.
TEST_F(ScrollingCaptureFlowTest, EscapeCancelsOnceScrollingHasStarted) {
    constexpr std::uint32_t escape = 0xff1b;
    flow.startScrollingCapture();
    dragOver({100, 50}, {500, 350});
    ASSERT_TRUE(flow.isCapturing());
    int wheels = 0;
    onWheel = [&] {
        ++wheels;
        if (wheels == 1)
            inputMonitor.pressKey(0x61); // "a"
        if (wheels == 2)
            inputMonitor.pressKey(escape, Qt::ShiftModifier);
        if (wheels == 3)
            inputMonitor.pressKey(escape);
    };
    runToTheEnd();
    EXPECT_EQ(wheels, 3) << "the capture went on after Escape";
    EXPECT_EQ(pill.panel(), nullptr);
    EXPECT_TRUE(history.items().empty());
    EXPECT_FALSE(testing::shownToast(toasts));
    EXPECT_FALSE(inputMonitor.hasKeyMonitors()) << "Escape is still watched after the capture";

    SCOPED_TRACE("after a capture that ended by itself");
    onWheel = nullptr;
    offset = 0;
    flow.startScrollingCapture();
    dragOver({100, 50}, {500, 350});
    runToTheEnd();
    EXPECT_EQ(history.items().size(), 1u);
    EXPECT_FALSE(inputMonitor.hasKeyMonitors());
}

TEST_F(ScrollingCaptureFlowTest, ASecondStartWhileOneRunsIsIgnored) {
    flow.startScrollingCapture();
    dragOver({100, 50}, {500, 350});
    ASSERT_TRUE(flow.isCapturing());
    const FloatingPanel* firstPill = pill.panel();
    flow.startScrollingCapture();
    EXPECT_FALSE(areaSelection.isSelecting());
    EXPECT_EQ(prepares, 1);
    EXPECT_EQ(pill.panel(), firstPill);
    runToTheEnd();
    EXPECT_EQ(history.items().size(), 1u);

    // Once it has ended, the next start opens the selection again.
    flow.startScrollingCapture();
    EXPECT_TRUE(areaSelection.isSelecting());
}

TEST_F(ScrollingCaptureFlowTest, PermissionsAreCheckedInOrderBeforeAnythingIsShown) {
    SCOPED_TRACE("screen recording refused");
    server.screenCapturePermission = false;
    server.inputTrust = false;
    flow.startScrollingCapture();
    EXPECT_EQ(server.screenCaptureRequests, 1);
    EXPECT_EQ(server.inputTrustRequests, 0) << "the input check is skipped";
    EXPECT_FALSE(areaSelection.isSelecting());
    EXPECT_EQ(testing::shownToast(toasts)->title, QStringLiteral("Screen Recording Permission Required"));

    SCOPED_TRACE("input trust refused");
    server.screenCapturePermission = true;
    flow.startScrollingCapture();
    EXPECT_EQ(server.inputTrustRequests, 1);
    EXPECT_FALSE(areaSelection.isSelecting());
    EXPECT_EQ(testing::shownToast(toasts),
              (SeenToast{QStringLiteral("Accessibility Permission Required"),
                         QStringLiteral(
                             "Enable Vantorell in Privacy & Security \u2192 Accessibility for auto-scroll."),
                         QStringLiteral("hand.raised.fill"), true, QStringLiteral("Settings")}));
    EXPECT_TRUE(testing::staysFor(toasts, scheduler, 5.5));
    EXPECT_EQ(prepares, 2);
}

TEST_F(ScrollingCaptureFlowTest, EscInTheSelectionEndsBeforeAnyPill) {
    flow.startScrollingCapture();
    ASSERT_FALSE(areaSelection.panels().empty());
    QTest::keyClick(areaSelection.panels().front(), Qt::Key_Escape);
    EXPECT_FALSE(areaSelection.isSelecting());
    EXPECT_EQ(pill.panel(), nullptr);
    EXPECT_FALSE(flow.isCapturing());
    scheduler.advance(1s);
    EXPECT_TRUE(input.warps.empty());
    EXPECT_FALSE(testing::shownToast(toasts));
}

TEST_F(ScrollingCaptureFlowTest, AFailedCaptureHidesThePillAndReportsIt) {
    flow.startScrollingCapture();
    dragOver({100, 50}, {500, 350});
    server.failingGrab = 0;
    runToTheEnd();
    EXPECT_EQ(pill.panel(), nullptr);
    EXPECT_TRUE(history.items().empty());
    EXPECT_EQ(testing::shownToast(toasts),
              (SeenToast{QStringLiteral("Capture Failed"), server.grabFailure,
                         QStringLiteral("exclamationmark.triangle.fill"), true, std::nullopt}));
}

} // namespace
} // namespace vantorell
