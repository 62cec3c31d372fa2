#include "App/NoKeysGrabber.h"
#include "Vantorell/App/AppDelegate.h"

#include "App/CaptureTestSupport.h"
#include "App/TestScreenRecorder.h"
#include "ManualScheduler.h"
#include "Platform/Input/HotkeyGrabber.h"
#include "TestDisplayServer.h"
#include "UI/TestAppCommands.h"
#include "Vantorell/App/CommandWiring.h"
#include "Vantorell/UI/Common/DaylightButton.h"
#include "Vantorell/UI/MainMenu/MainMenu.h"
#include "Vantorell/UI/QuickCaptureBar/CaptureTile.h"
#include "Vantorell/UI/QuickCaptureBar/QuickCaptureBarController.h"
#include "Vantorell/UI/QuickCaptureBar/QuickCaptureBarPopovers.h"
#include "Vantorell/UI/QuickCaptureBar/QuickCaptureBarView.h"
#include "Vantorell/UI/StatusMenu/StatusItem.h"
#include "Vantorell/UI/StatusMenu/StatusMenu.h"
#include "VantorellCore/Preferences/AppPreferences.h"
#include "VantorellCore/Preferences/InMemorySettingsStore.h"

#include <QAction>
#include <QMenu>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

using testing::NoKeysGrabber;

CaptureHistoryItem screenshotItem() {
    QImage image(30, 20, QImage::Format_ARGB32);
    image.fill(Qt::gray);
    return CaptureHistoryItem(QUuid::createUuid(), QDateTime::currentDateTime(), QStringLiteral("Area"),
                              QStringLiteral("30 × 20"), CaptureHistoryItem::Screenshot{image}, std::nullopt);
}

CaptureHistoryItem recordingItem() {
    return CaptureHistoryItem(
        QUuid::createUuid(), QDateTime::currentDateTime(), QStringLiteral("MP4 Recording"),
        QStringLiteral("00:03"),
        CaptureHistoryItem::Recording{QUrl::fromLocalFile(QStringLiteral("/tmp/a.mp4")), 3.0, {}},
        std::nullopt);
}

TEST(QuickCaptureBarWiringTest, EachCallbackReachesItsCommand) {
    testing::TestAppCommands commands;
    QStringList revealed;
    const QuickCaptureBarActions actions =
        makeQuickCaptureBarActions(&commands, [&](const QUrl& url) { revealed << url.toLocalFile(); });
    struct Case {
        const char* name;
        std::function<void()> call;
        QStringList expected;
    };
    const CaptureHistoryItem shot = screenshotItem();
    const CaptureHistoryItem clip = recordingItem();
    const Case cases[] = {
        {"area", actions.onCaptureArea, {QStringLiteral("captureArea")}},
        {"window", actions.onCaptureWindow, {QStringLiteral("captureWindow")}},
        {"full screen", actions.onCaptureFullScreen, {QStringLiteral("captureFullScreen")}},
        {"scrolling", actions.onScrollingCapture, {QStringLiteral("startScrollingCapture")}},
        {"area in 3s",
         [&] { actions.onTimedCapture(3, false); },
         {QStringLiteral("startTimedCapture(3,false)")}},
        {"full screen in 5s",
         [&] { actions.onTimedCapture(5, true); },
         {QStringLiteral("startTimedCapture(5,true)")}},
        {"ocr", actions.onCaptureOCR, {QStringLiteral("captureOCR")}},
        {"record", actions.onToggleRecord, {QStringLiteral("toggleRecording")}},
        {"copy",
         [&] { actions.onCopyHistoryItem(clip); },
         {QStringLiteral("copyHistoryItem(MP4 Recording)")}},
        {"annotate",
         [&] { actions.onAnnotateHistoryItem(shot); },
         {QStringLiteral("openInAnnotator(30x20)")}},
        {"annotate a recording", [&] { actions.onAnnotateHistoryItem(clip); }, {}},
        {"pin", [&] { actions.onPinHistoryItem(shot); }, {QStringLiteral("pinImage(30x20)")}},
        {"pin a recording", [&] { actions.onPinHistoryItem(clip); }, {}},
        {"clear", actions.onClearHistory, {QStringLiteral("clearHistory")}},
        {"preferences", actions.onOpenPreferences, {QStringLiteral("showPreferences")}},
        {"help", actions.onOpenHelp, {QStringLiteral("showQuickGuide")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        commands.calls.clear();
        c.call();
        EXPECT_EQ(commands.calls, c.expected);
    }
    actions.onRevealHistoryURL(QUrl::fromLocalFile(QStringLiteral("/tmp/a.mp4")));
    EXPECT_EQ(revealed, QStringList{QStringLiteral("/tmp/a.mp4")});
}

TEST(QuickCaptureBarWiringTest, CallbacksDoNothingOnceTheApplicationIsGoneButRevealStillWorks) {
    auto commands = std::make_unique<testing::TestAppCommands>();
    QStringList revealed;
    const QuickCaptureBarActions actions =
        makeQuickCaptureBarActions(commands.get(), [&](const QUrl& url) { revealed << url.toLocalFile(); });
    commands.reset();
    actions.onCaptureArea();
    actions.onTimedCapture(3, false);
    actions.onAnnotateHistoryItem(screenshotItem());
    actions.onClearHistory();
    actions.onRevealHistoryURL(QUrl::fromLocalFile(QStringLiteral("/tmp/a.mp4")));
    EXPECT_EQ(revealed, QStringList{QStringLiteral("/tmp/a.mp4")});
}

class AppDelegateMenusTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppPreferences::overrideShared(&preferences);
        preferences.setShowQuickGuideOnStartup(false);
        AppServices services;
        services.hotkeyManager = std::make_unique<GlobalHotkeyManager>(std::make_unique<NoKeysGrabber>());
        services.historyStore = std::make_unique<CaptureHistoryStore>(15);
        history = services.historyStore.get();
        auto ownedRecorder = std::make_unique<testing::TestScreenRecorder>();
        recorder = ownedRecorder.get();
        services.recorder = std::move(ownedRecorder);
        services.revealFile = [this](const QUrl& url) { revealed << url.toLocalFile(); };
        services.quitApplication = [] {};
        // The capture flows' pieces: a capture command starts its flow, which waits on the clock.
        services.captureService = &captureService;
        services.countdownController = std::make_unique<CountdownOverlayController>(nullptr, scheduler);
        services.toastController = std::make_unique<ToastController>(scheduler);
        services.areaSelectionController = std::make_unique<AreaSelectionController>(preferences);
        services.windowPickerController = std::make_unique<WindowPickerController>();
        services.quickOverlayController = std::make_unique<QuickOverlayController>(scheduler);
        services.fileRevealer = std::make_unique<testing::RecordingRevealer>();
        delegate = std::make_unique<AppDelegate>(std::move(services));
        delegate->start();
    }
    void TearDown() override {
        delegate.reset();
        AppPreferences::overrideShared(nullptr);
    }

    QuickCaptureBarView* bar() const { return delegate->quickCaptureBarController()->panel()->view(); }
    void addScreenshot() {
        QImage image(30, 20, QImage::Format_ARGB32);
        image.fill(Qt::gray);
        history->addScreenshot(image, QStringLiteral("Area"), QDateTime::currentDateTime());
    }

    std::shared_ptr<InMemorySettingsStore> settings = std::make_shared<InMemorySettingsStore>();
    AppPreferences preferences{settings};
    testing::ManualScheduler scheduler;
    testing::ScopedSharedScheduler useScheduler{scheduler};
    testing::TestDisplayServer server;
    ScreenCaptureService captureService{&server};
    CaptureHistoryStore* history = nullptr;
    testing::TestScreenRecorder* recorder = nullptr;
    QStringList revealed;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateMenusTest, LaunchBuildsTheMenusAndShowsTheBarWithoutATray) {
    ASSERT_NE(delegate->mainMenu(), nullptr);
    ASSERT_NE(delegate->statusMenu(), nullptr);
    ASSERT_NE(delegate->statusItem(), nullptr);
    EXPECT_EQ(delegate->statusItem()->trayIcon(), nullptr);
    delegate->updateStatusIcon(true); // no tray: nothing to change, nothing breaks
    ASSERT_NE(delegate->quickCaptureBarController(), nullptr);
    EXPECT_TRUE(delegate->quickCaptureBarController()->isVisible());
    EXPECT_FALSE(delegate->statusMenu()->openLastAction()->isEnabled());

    // The main menu's shortcuts work in the bar's window too.
    const QList<QAction*> shortcuts = delegate->mainMenu()->shortcutActions();
    EXPECT_EQ(delegate->quickCaptureBarController()->panel()->actions(), shortcuts);
}

TEST_F(AppDelegateMenusTest, CaptureFromTheBarHidesItUntilShownAgain) {
    QTest::mouseClick(bar()->tile(QStringLiteral("Capture Area")), Qt::LeftButton);
    EXPECT_FALSE(delegate->quickCaptureBarController()->isVisible());
    delegate->statusMenu()->menu()->actions().front()->trigger(); // "Show Quick-Capture Bar"
    EXPECT_TRUE(delegate->quickCaptureBarController()->isVisible());
    delegate->captureOCR();
    EXPECT_FALSE(delegate->quickCaptureBarController()->isVisible());
    EXPECT_TRUE(delegate->reopen());
    EXPECT_TRUE(delegate->quickCaptureBarController()->isVisible());
}

TEST_F(AppDelegateMenusTest, ClearingFromTheBarEmptiesTheHistoryAndDisablesOpenLast) {
    addScreenshot();
    delegate->statusMenu()->refresh();
    ASSERT_TRUE(delegate->statusMenu()->openLastAction()->isEnabled());
    EXPECT_EQ(bar()->tile(QStringLiteral("History"))->title(), QStringLiteral("History (1)"));

    QTest::mouseClick(bar()->tile(QStringLiteral("History")), Qt::LeftButton);
    static_cast<HistoryPopoverContent*>(bar()->historyPopover()->content())->clearButton()->click();
    EXPECT_TRUE(history->items().isEmpty());
    EXPECT_FALSE(delegate->statusMenu()->openLastAction()->isEnabled());
    EXPECT_EQ(bar()->tile(QStringLiteral("History"))->title(), QStringLiteral("History"));
    delegate->statusMenu()->refresh();
    EXPECT_EQ(menuTitle(delegate->statusMenu()->historyParentAction()), QStringLiteral("Recent Captures"));
}

TEST_F(AppDelegateMenusTest, MenuAndBarFollowTheRecorder) {
    recorder->set(true, RecordingOutputFormat::gif);
    delegate->statusMenu()->refresh();
    EXPECT_EQ(menuTitle(delegate->statusMenu()->recordAction()), QStringLiteral("Stop Recording (GIF)"));
    EXPECT_EQ(bar()->tile(QStringLiteral("MP4 / GIF"))->title(), QStringLiteral("Stop Rec"));
    recorder->set(false, RecordingOutputFormat::gif);
    delegate->statusMenu()->refresh();
    EXPECT_EQ(menuTitle(delegate->statusMenu()->recordAction()),
              QStringLiteral("Record Area / Screen (MP4 / GIF)"));
}

} // namespace
} // namespace vantorell
