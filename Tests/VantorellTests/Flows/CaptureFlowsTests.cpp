#include "Vantorell/Flows/CaptureFlows.h"

#include "App/CaptureTestSupport.h"
#include "ChildTestRun.h"
#include "EventLoopWait.h"
#include "Flows/CaptureStageTestSupport.h"
#include "TestDisplayServer.h"
#include "TestImages.h"
#include "UI/SelectionOverlayTestSupport.h"
#include "Vantorell/Flows/CaptureErrorReporter.h"
#include "Vantorell/Flows/CapturePresenter.h"
#include "Vantorell/Flows/CaptureStage.h"
#include "Vantorell/Services/Capture/ScreenCaptureService.h"
#include "Vantorell/Services/Capture/ScreenCoordinateHelper.h"
#include "Vantorell/Services/Input/AccessibilityPermissionService.h"
#include "Vantorell/UI/AreaSelection/AreaSelectionController.h"
#include "Vantorell/UI/AreaSelection/AreaSelectionOverlayView.h"
#include "Vantorell/UI/Common/FloatingPanel.h"
#include "Vantorell/UI/Countdown/CountdownHUDView.h"
#include "Vantorell/UI/Countdown/CountdownOverlayController.h"
#include "Vantorell/UI/OverlaySession/KeyHandlingOverlayPanel.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayCardView.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayController.h"
#include "Vantorell/UI/WindowPicker/WindowPickerController.h"
#include "Vantorell/UI/WindowPicker/WindowPickerOverlayView.h"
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
using platform::WindowInfo;
using testing::SeenToast;
using testing::TestDisplayServer;

constexpr std::int64_t otherProcess = 4242;
// Another application's windows. The offscreen platform numbers our own windows 1, 2, 3, ... and
// the service leaves out every window id of ours, so these stay clear of that range.
constexpr platform::WindowId editorWindow = 0x4000007;
constexpr platform::WindowId secondWindow = 0x4000008;
constexpr platform::WindowId tinyWindow = 0x4000003;

using testing::screenNamed;

class CaptureFlowsTest : public testing::CaptureStageTest {
protected:
    void SetUp() override {
        CaptureStageTest::SetUp();
        preferences.setSaveFolderPath(home.filePath(QStringLiteral("Captures")));
        addEveryScreen();
        QObject::connect(&stage, &CaptureStage::prepared, [this] { ++barHides; });
        QCursor::setPos(QGuiApplication::primaryScreen()->geometry().center());
    }
    void TearDown() override {
        windowPicker.cancelSilently();
        countdown.cancelSilently();
        CaptureStageTest::TearDown();
    }

    // A window of another application, `frame` in device pixels.
    void addWindow(platform::WindowId id, const QRect& frame, std::optional<QString> app) {
        server.content.windows.push_back(
            WindowInfo{id, otherProcess, std::move(app), QStringLiteral("Untitled"), frame, 0, true});
    }

    // Drags over the frozen overlay of `screen` between two of its own points.
    void dragOver(QScreen* screen, const QPointF& from, const QPointF& to) {
        AreaSelectionOverlayView* view = areaSelection.viewOn(screen);
        ASSERT_NE(view, nullptr);
        testing::drag(view, from, to);
    }

    void clickInPicker(const QPoint& global) {
        QCursor::setPos(global);
        WindowPickerOverlayView* view = windowPicker.viewOn(QGuiApplication::screenAt(global));
        ASSERT_NE(view, nullptr);
        testing::sendMouse(view, QEvent::MouseMove, view->mapFromGlobal(QPointF(global)), Qt::NoButton,
                           Qt::NoButton);
        testing::click(view, view->mapFromGlobal(QPointF(global)));
    }

    // Runs the clock until the countdown's completion prepares the next capture.
    void runCountdownToItsEnd() {
        const int hidesBefore = barHides;
        for (int step = 0; step < 20000 && barHides == hidesBefore; ++step)
            scheduler.advance(1ms);
        ASSERT_GT(barHides, hidesBefore) << "the countdown never completed";
    }

    std::size_t grabs() const { return server.regionGrabs.size() + server.windowGrabs.size(); }
    QImage newestCapture() const { return history.items().front().screenshotImage().value_or(QImage()); }

    QTemporaryDir home;
    WindowPickerController windowPicker;
    CountdownOverlayController countdown{nullptr, scheduler};
    CaptureFlows flows{stage, CaptureFlows::Parts{windowPicker, countdown, toasts, presenter}};
    int barHides = 0;
};

TEST_F(CaptureFlowsTest, LabelsFollowTheSecondsAndTheWindowsApplication) {
    EXPECT_EQ(CaptureFlows::countdownLabel(5, false), QStringLiteral("Area Capture in 5s"));
    EXPECT_EQ(CaptureFlows::countdownLabel(3, true), QStringLiteral("Full Screen in 3s"));
    EXPECT_EQ(CaptureFlows::countdownLabel(10, true), QStringLiteral("Full Screen in 10s"));
    EXPECT_EQ(CaptureFlows::timedSourceLabel(5, false), QStringLiteral("Timed 5s Area"));
    EXPECT_EQ(CaptureFlows::timedSourceLabel(3, true), QStringLiteral("Timed 3s Screen"));
    EXPECT_EQ(CaptureFlows::windowSourceLabel(QStringLiteral("Window")),
              QStringLiteral("Window \u2022 Window"));
}

TEST_F(CaptureFlowsTest, AreaCaptureHidesTheCardWaitsThenCropsTheFrozenDisplay) {
    presenter.presentCapturedScreenshot(QImage(10, 10, QImage::Format_RGB32), QStringLiteral("Earlier"));
    ASSERT_NE(card.panel(), nullptr);

    flows.startCaptureArea(QStringLiteral("Area"));
    EXPECT_EQ(card.panel(), nullptr);
    EXPECT_EQ(barHides, 1);

    scheduler.advance(44ms);
    EXPECT_EQ(grabs(), 0u) << "the screen is read only after the pause";
    EXPECT_FALSE(areaSelection.isSelecting());
    scheduler.advance(1ms);
    EXPECT_EQ(grabs(), 1u);
    ASSERT_TRUE(areaSelection.isSelecting());
    EXPECT_EQ(card.panel(), nullptr);

    dragOver(QGuiApplication::primaryScreen(), {100, 50}, {400, 250});

    EXPECT_EQ(historyTitles(), (QStringList{"Area", "Earlier"}));
    const QImage captured = newestCapture();
    ASSERT_EQ(captured.size(), QSize(300, 200));
    const QPoint origin = QGuiApplication::primaryScreen()->geometry().topLeft();
    EXPECT_EQ(captured.pixel(0, 0), TestDisplayServer::desktopPixel(origin + QPoint(100, 50)));
    EXPECT_EQ(captured.pixel(299, 199), TestDisplayServer::desktopPixel(origin + QPoint(399, 249)));
    EXPECT_NE(card.panel(), nullptr);
    EXPECT_FALSE(testing::shownToast(toasts));
}

TEST_F(CaptureFlowsTest, AnAreaCommandGivenAgainKeepsTheOneOverlayAndCapturesOnce) {
    flows.startCaptureArea(QStringLiteral("Area"));
    scheduler.advance(20ms);
    flows.startCaptureArea(QStringLiteral("Area"));
    scheduler.advance(25ms);
    const auto firstPanels = areaSelection.panels();
    ASSERT_FALSE(firstPanels.empty());
    flows.startCaptureArea(QStringLiteral("Area"));
    scheduler.advance(45ms);
    EXPECT_EQ(server.regionGrabs.size(), 1u) << "one snapshot for the one overlay";
    EXPECT_EQ(areaSelection.panels(), firstPanels);
    EXPECT_EQ(barHides, 1);

    dragOver(QGuiApplication::primaryScreen(), {10, 10}, {110, 60});
    EXPECT_EQ(historyTitles(), QStringList{"Area"});
    flows.startCaptureArea(QStringLiteral("Area"));
    scheduler.advance(45ms);
    EXPECT_TRUE(areaSelection.isSelecting()) << "once the capture has ended, the command works again";
    EXPECT_EQ(server.regionGrabs.size(), 2u);
}

TEST_F(CaptureFlowsTest, CancelledOrEmptyEndingsLeaveNoTrace) {
    const struct {
        const char* label;
        std::function<void()> run;
    } cases[] = {
        {"Esc on the area overlay",
         [this] {
             flows.startCaptureArea(QStringLiteral("Area"));
             scheduler.advance(45ms);
             ASSERT_FALSE(areaSelection.panels().empty());
             QTest::keyClick(areaSelection.panels().front(), Qt::Key_Escape);
         }},
        {"Esc on the window picker",
         [this] {
             addWindow(editorWindow, QRect(50, 50, 300, 200), QStringLiteral("Editor"));
             flows.startCaptureWindow();
             scheduler.advance(45ms);
             ASSERT_FALSE(windowPicker.panels().empty());
             QTest::keyClick(windowPicker.panels().front(), Qt::Key_Escape);
             scheduler.advance(1s);
         }},
        {"a click beside every window",
         [this] {
             addWindow(editorWindow, QRect(50, 50, 300, 200), QStringLiteral("Editor"));
             flows.startCaptureWindow();
             scheduler.advance(45ms);
             clickInPicker(QGuiApplication::primaryScreen()->geometry().topLeft() + QPoint(600, 400));
             scheduler.advance(1s);
         }},
        {"a countdown cancelled by its button",
         [this] {
             flows.startTimedCapture(3, true);
             scheduler.advance(1s);
             ASSERT_NE(countdown.hudView(), nullptr);
             countdown.hudView()->cancelButton()->click();
             scheduler.advance(10s);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        server.content.windows.clear();
        presenter.presentCapturedScreenshot(QImage(10, 10, QImage::Format_RGB32), QStringLiteral("Earlier"));
        history.clear();
        c.run();
        EXPECT_TRUE(history.items().empty());
        EXPECT_EQ(card.panel(), nullptr) << "the card stays closed";
        EXPECT_FALSE(testing::shownToast(toasts));
        EXPECT_TRUE(server.windowGrabs.empty());
    }
}

TEST_F(CaptureFlowsTest, EveryFlowHandsItsFailureToTheErrorToast) {
    const SeenToast permission{
        QStringLiteral("Screen Recording Permission Required"),
        QStringLiteral("Enable Vantorell in Privacy & Security \u2192 Screen Recording."),
        QStringLiteral("lock.shield"), true, QStringLiteral("Settings")};
    const auto failed = [](const QString& subtitle) {
        return SeenToast{QStringLiteral("Capture Failed"), subtitle,
                         QStringLiteral("exclamationmark.triangle.fill"), true, std::nullopt};
    };
    const struct {
        const char* label;
        bool permitted;
        std::function<void(CaptureFlows&)> start;
        Millis wait;
    } starts[] = {
        {"area, refused", false, [](CaptureFlows& f) { f.startCaptureArea(QStringLiteral("Area")); }, 45ms},
        {"area, failing", true, [](CaptureFlows& f) { f.startCaptureArea(QStringLiteral("Area")); }, 45ms},
        {"window, refused", false, [](CaptureFlows& f) { f.startCaptureWindow(); }, 45ms},
        {"window, failing", true, [](CaptureFlows& f) { f.startCaptureWindow(); }, 45ms},
        {"full screen, refused", false, [](CaptureFlows& f) { f.startCaptureFullScreen("Full Screen"); },
         60ms},
        {"full screen, failing", true, [](CaptureFlows& f) { f.startCaptureFullScreen("Full Screen"); },
         60ms},
    };
    server.contentFailure = QStringLiteral("BadAccess (attempt to access private resource denied)");
    for (const auto& c : starts) {
        SCOPED_TRACE(c.label);
        toasts.hide();
        server.screenCapturePermission = c.permitted;
        c.start(flows);
        scheduler.advance(c.wait - 1ms);
        EXPECT_FALSE(testing::shownToast(toasts));
        scheduler.advance(1ms);
        EXPECT_EQ(testing::shownToast(toasts),
                  c.permitted ? failed(QStringLiteral("Capture failed: ") + *server.contentFailure)
                              : permission);
        EXPECT_FALSE(areaSelection.isSelecting());
        EXPECT_FALSE(windowPicker.isPicking());
    }
    EXPECT_TRUE(history.items().empty());
}

TEST_F(CaptureFlowsTest, WindowCaptureWithNothingToPickSaysSoWithoutAPicker) {
    addWindow(tinyWindow, QRect(10, 10, 40, 30), QStringLiteral("Tiny")); // under the 60 x 40 floor
    flows.startCaptureWindow();
    scheduler.advance(45ms);
    EXPECT_FALSE(windowPicker.isPicking());
    EXPECT_EQ(testing::shownToast(toasts), (SeenToast{QStringLiteral("No Capturable Windows"),
                                                      QStringLiteral("Open a window and try again."),
                                                      QStringLiteral("macwindow"), true, std::nullopt}));
    EXPECT_TRUE(testing::staysFor(toasts, scheduler, 2.8));
}

TEST_F(CaptureFlowsTest, APickedWindowIsCapturedAfterItsOwnPauseAndNamedAfterItsApplication) {
    const QPoint origin = QGuiApplication::primaryScreen()->geometry().topLeft();
    addWindow(editorWindow, QRect(origin + QPoint(50, 40), QSize(320, 180)), std::nullopt);
    addWindow(secondWindow, QRect(origin + QPoint(400, 300), QSize(200, 100)), QStringLiteral("Editor"));
    flows.startCaptureWindow();
    scheduler.advance(44ms);
    EXPECT_FALSE(windowPicker.isPicking());
    scheduler.advance(1ms);
    ASSERT_TRUE(windowPicker.isPicking());

    clickInPicker(origin + QPoint(100, 100));
    scheduler.advance(59ms);
    EXPECT_TRUE(server.windowGrabs.empty());
    scheduler.advance(1ms);
    EXPECT_EQ(server.windowGrabs, std::vector<platform::WindowId>{editorWindow});
    EXPECT_EQ(historyTitles(), QStringList{QStringLiteral("Window \u2022 Window")});
    EXPECT_EQ(newestCapture().size(), QSize(320, 180));
    EXPECT_NE(card.panel(), nullptr);

    // A window that closes during the pause fails with the window system's own words.
    flows.startCaptureWindow();
    scheduler.advance(45ms);
    clickInPicker(origin + QPoint(450, 330));
    server.content.windows.pop_back();
    scheduler.advance(60ms);
    const auto seen = testing::shownToast(toasts);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->title, QStringLiteral("Capture Failed"));
    EXPECT_EQ(seen->subtitle, QStringLiteral("The window is no longer available."));
    EXPECT_EQ(history.items().size(), 1);
}

TEST_F(CaptureFlowsTest, FullScreenCapturesTheWholeDisplayAfterItsPause) {
    flows.startCaptureFullScreen(QStringLiteral("Full Screen"));
    scheduler.advance(59ms);
    EXPECT_EQ(grabs(), 0u);
    scheduler.advance(1ms);
    EXPECT_EQ(historyTitles(), QStringList{"Full Screen"});
    QScreen* screen = QGuiApplication::primaryScreen();
    EXPECT_EQ(newestCapture().size(), ScreenCoordinateHelper::deviceGeometry(screen).size());
    EXPECT_NE(card.panel(), nullptr);
}

TEST_F(CaptureFlowsTest, TimedCapturesCountDownThenRunTheirFlowWithItsOwnPause) {
    const struct {
        int seconds;
        bool fullScreen;
        const char* countdownLabel;
        const char* sourceLabel;
        Millis pause;
    } cases[] = {
        {5, false, "Area Capture in 5s", "Timed 5s Area", 45ms},
        {3, true, "Full Screen in 3s", "Timed 3s Screen", 60ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sourceLabel);
        history.clear();
        presenter.presentCapturedScreenshot(QImage(10, 10, QImage::Format_RGB32), QStringLiteral("Earlier"));
        history.clear();
        barHides = 0;
        const std::size_t grabsBefore = grabs();

        flows.startTimedCapture(c.seconds, c.fullScreen);
        EXPECT_EQ(card.panel(), nullptr);
        EXPECT_EQ(barHides, 1);
        ASSERT_TRUE(countdown.isRunning());
        EXPECT_EQ(countdown.state().label(), QString::fromUtf8(c.countdownLabel));

        runCountdownToItsEnd();
        EXPECT_EQ(barHides, 2) << "prepared again when the time is up";
        scheduler.advance(c.pause - 1ms);
        EXPECT_EQ(grabs(), grabsBefore);
        scheduler.advance(1ms);
        EXPECT_EQ(grabs(), grabsBefore + 1);
        if (!c.fullScreen)
            dragOver(QGuiApplication::primaryScreen(), {20, 20}, {220, 120});
        EXPECT_EQ(historyTitles(), QStringList{QString::fromUtf8(c.sourceLabel)});
    }
}

TEST_F(CaptureFlowsTest, ASecondTimedCommandReplacesTheCountdown) {
    flows.startTimedCapture(5, false);
    scheduler.advance(1s);
    flows.startTimedCapture(3, true);
    EXPECT_EQ(countdown.state().label(), QStringLiteral("Full Screen in 3s"));
    runCountdownToItsEnd();
    scheduler.advance(10s);
    EXPECT_EQ(historyTitles(), QStringList{"Timed 3s Screen"});
    EXPECT_FALSE(areaSelection.isSelecting()) << "the replaced area countdown never completes";
}

// The user opens the area selection by hand while an area countdown runs, and is still dragging
// when it ends: the timed capture is not lost but opens its own selection once that one is done.
TEST_F(CaptureFlowsTest, ACountdownEndingWhileItsSelectionIsOpenCapturesOnceThatSelectionEnds) {
    flows.startTimedCapture(3, false);
    scheduler.advance(2s);
    flows.startCaptureArea(QStringLiteral("Area"));
    scheduler.advance(45ms);
    ASSERT_TRUE(areaSelection.isSelecting());
    const auto handPanels = areaSelection.panels();

    // Well past the countdown's end: the selection open by hand stays the only one.
    scheduler.advance(5s);
    EXPECT_FALSE(countdown.isRunning());
    EXPECT_EQ(server.regionGrabs.size(), 1u);
    EXPECT_EQ(areaSelection.panels(), handPanels);

    dragOver(QGuiApplication::primaryScreen(), {10, 10}, {110, 60});
    EXPECT_EQ(historyTitles(), QStringList{"Area"});
    ASSERT_TRUE(testing::waitUntil([&] {
        scheduler.advance(1ms);
        return areaSelection.isSelecting();
    }));
    EXPECT_EQ(server.regionGrabs.size(), 2u);
    dragOver(QGuiApplication::primaryScreen(), {20, 20}, {220, 120});
    EXPECT_EQ(historyTitles(), (QStringList{"Timed 3s Area", "Area"}));
    EXPECT_EQ(newestCapture().size(), QSize(200, 100));

    // Once taken, it is not taken again.
    scheduler.advance(5s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(areaSelection.isSelecting());
    EXPECT_EQ(server.regionGrabs.size(), 2u);
}

TEST_F(CaptureFlowsTest, FlowsEndQuietlyWhenTheirOwnerGoesDuringAPause) {
    auto shortLived = std::make_unique<CaptureFlows>(
        stage, CaptureFlows::Parts{windowPicker, countdown, toasts, presenter});
    shortLived->startCaptureArea(QStringLiteral("Area"));
    shortLived->startCaptureWindow();
    shortLived->startCaptureFullScreen(QStringLiteral("Full Screen"));
    shortLived.reset();
    scheduler.advance(1s);
    EXPECT_EQ(grabs(), 0u);
    EXPECT_EQ(server.contentQueries, 0);
    EXPECT_FALSE(areaSelection.isSelecting());
    EXPECT_TRUE(history.items().empty());
}

// Two screens: the countdown starts with the pointer on the left one, which then moves right.
TEST_F(CaptureFlowsTest, FullScreenAfterACountdownTakesTheScreenUnderThePointerAtTheEnd) {
    if (!testing::continuesWithScreens(
            {testing::offscreenScreen(QStringLiteral("Left"), 0, 0, 1280, 800, 1.0),
             testing::offscreenScreen(QStringLiteral("Right"), 1280, 0, 1440, 900, 2.0)}))
        return;
    QCursor::setPos(100, 100);
    flows.startTimedCapture(3, true);
    scheduler.advance(2s);
    QCursor::setPos(2000, 300);
    runCountdownToItsEnd();
    scheduler.advance(60ms);

    ASSERT_EQ(history.items().size(), 1);
    EXPECT_EQ(newestCapture().size(), QSize(2880, 1800));
    ASSERT_FALSE(server.regionGrabs.empty());
    EXPECT_EQ(server.regionGrabs.back().region,
              ScreenCoordinateHelper::deviceGeometry(screenNamed(QStringLiteral("Right"))));
}

} // namespace
} // namespace vantorell
