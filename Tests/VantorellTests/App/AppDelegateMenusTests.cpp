#include "App/NoKeysGrabber.h"
#include "Vantorell/App/AppDelegate.h"

#include "App/AppServicesTestSupport.h"
#include "App/CaptureTestSupport.h"
#include "App/TestScreenRecorder.h"
#include "ManualScheduler.h"
#include "Platform/Input/HotkeyGrabber.h"
#include "TestDisplayServer.h"
#include "UI/TestAppCommands.h"
#include "Vantorell/UI/Common/DaylightButton.h"
#include "Vantorell/UI/MainMenu/MainMenu.h"
#include "Vantorell/UI/QuickCaptureBar/CaptureTile.h"
#include "Vantorell/UI/QuickCaptureBar/QuickCaptureBarController.h"
#include "Vantorell/UI/QuickCaptureBar/QuickCaptureBarPopovers.h"
#include "Vantorell/UI/QuickCaptureBar/QuickCaptureBarView.h"
#include "Vantorell/UI/StatusMenu/HistoryMenuRowView.h"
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

class AppDelegateMenusTest : public testing::DelegateTestGround {
protected:
    void SetUp() override {
        preferences.setShowQuickGuideOnStartup(false);
        AppServices services;
        services.preferences = &preferences;
        services.scheduler = &scheduler;
        services.hotkeyManager = std::make_unique<GlobalHotkeyManager>(std::make_unique<NoKeysGrabber>());
        services.historyStore = std::make_unique<CaptureHistoryStore>(15);
        history = services.historyStore.get();
        auto ownedRecorder = std::make_unique<testing::TestScreenRecorder>();
        recorder = ownedRecorder.get();
        services.recorder = std::move(ownedRecorder);
        auto ownedRevealer = std::make_unique<testing::RecordingRevealer>();
        revealer = ownedRevealer.get();
        services.fileRevealer = std::move(ownedRevealer);
        services.quitApplication = [] {};
        // The capture flows' pieces: a capture command starts its flow, which waits on the clock.
        services.captureService = &captureService;
        testing::addCaptureWindows(services, preferences, scheduler);
        delegate = std::make_unique<AppDelegate>(std::move(services));
        delegate->start();
    }
    void TearDown() override {
        delegate.reset();
    }

    QuickCaptureBarView* bar() const { return delegate->quickCaptureBarController()->panel()->view(); }
    void addScreenshot() {
        QImage image(30, 20, QImage::Format_ARGB32);
        image.fill(Qt::gray);
        history->addScreenshot(image, QStringLiteral("Area"), QDateTime::currentDateTime());
    }

    CaptureHistoryStore* history = nullptr;
    testing::TestScreenRecorder* recorder = nullptr;
    testing::RecordingRevealer* revealer = nullptr;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateMenusTest, RevealFromTheBarsHistoryGoesToTheServicesFileRevealer) {
    const QUrl movie = QUrl::fromLocalFile(QStringLiteral("/tmp/take.mp4"));
    history->addRecording(movie, 3.0, std::nullopt, QStringLiteral("MP4"), QDateTime::currentDateTime());
    QTest::mouseClick(bar()->tile(QStringLiteral("History")), Qt::LeftButton);
    ASSERT_TRUE(bar()->showsHistoryPopover());
    auto* content = static_cast<HistoryPopoverContent*>(bar()->historyPopover()->content());
    ASSERT_EQ(content->rows().size(), 1);
    content->rows().front()->actionButtons().at(1)->click();
    EXPECT_EQ(revealer->revealed, std::vector<QUrl>{movie});
}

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
