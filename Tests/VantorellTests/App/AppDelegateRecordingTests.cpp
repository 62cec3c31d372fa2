// The delegate's recording: its commands reach the flow, and quitting neither races a stop in
// progress nor starts one of its own while it finishes the file.
#include "App/NoKeysGrabber.h"
#include "Vantorell/App/AppDelegate.h"

#include "App/AppServicesTestSupport.h"
#include "App/CaptureTestSupport.h"
#include "App/TestScreenRecorder.h"
#include "EventLoopWait.h"
#include "ManualScheduler.h"
#include "TestDisplayServer.h"
#include "TestInputMonitor.h"
#include "VantorellCore/Preferences/AppPreferences.h"
#include "VantorellCore/Preferences/InMemorySettingsStore.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

using namespace std::chrono_literals;

using testing::NoKeysGrabber;

class AppDelegateRecordingTest : public testing::DelegateTestGround {
protected:
    void SetUp() override {
        platform::DisplayServer::setShared(&server);
        preferences.setShowQuickGuideOnStartup(false);
        preferences.setSaveFolderPath(home.filePath(QStringLiteral("Recordings")));
        preferences.setRecordClickHighlights(true);
        AppServices services;
        services.preferences = &preferences;
        services.scheduler = &scheduler;
        auto monitor = std::make_unique<testing::TestInputMonitor>();
        input = monitor.get();
        services.inputMonitor = std::move(monitor);
        services.hotkeyManager = std::make_unique<GlobalHotkeyManager>(std::make_unique<NoKeysGrabber>());
        services.captureService = &captureService;
        auto ownedRecorder = std::make_unique<testing::TestScreenRecorder>();
        recorder = ownedRecorder.get();
        recorder->startTakes = 400ms;
        recorder->stopTakes = 2s;
        recorder->finishTakes = 1s;
        recorder->result.fileURL = QUrl::fromLocalFile(home.filePath(QStringLiteral("Recordings/a.mp4")));
        services.recorder = std::move(ownedRecorder);
        services.historyStore = std::make_unique<CaptureHistoryStore>(15);
        history = services.historyStore.get();
        testing::addCaptureWindows(services, preferences, scheduler, input);
        areaSelection = services.areaSelectionController.get();
        services.fileRevealer = std::make_unique<testing::RecordingRevealer>();
        services.quitApplication = [this] { ++quits; };
        delegate = std::make_unique<AppDelegate>(std::move(services));
        ASSERT_NE(delegate->recordingFlow(), nullptr);
    }
    void TearDown() override {
        delegate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::DisplayServer::setShared(nullptr);
    }

    RecordingFlow& flow() { return *delegate->recordingFlow(); }
    void startRecording() {
        flow().beginRecording(QGuiApplication::primaryScreen(), std::nullopt);
        ASSERT_TRUE(
            testing::advanceUntil(scheduler, [this] { return flow().phase() == RecordingPhase::recording; }));
    }

    QTemporaryDir home;
    testing::TestInputMonitor* input = nullptr;
    testing::TestScreenRecorder* recorder = nullptr;
    CaptureHistoryStore* history = nullptr;
    AreaSelectionController* areaSelection = nullptr;
    std::unique_ptr<AppDelegate> delegate;
    int quits = 0;
};

TEST_F(AppDelegateRecordingTest, TheRecordCommandOpensTheRecordSelectionAndStopsARecording) {
    delegate->toggleRecording();
    ASSERT_TRUE(areaSelection->isSelecting());
    areaSelection->cancelSilently();

    startRecording();
    ASSERT_NE(delegate->recordingPillController()->panel(), nullptr);
    EXPECT_TRUE(input->hasButtonMonitors());
    delegate->toggleRecording();
    EXPECT_EQ(delegate->recordingPillController()->panel(), nullptr);
    ASSERT_TRUE(testing::advanceUntil(scheduler, [this] { return flow().phase() == RecordingPhase::idle; }));
    EXPECT_EQ(history->items().size(), 1u);
}

TEST_F(AppDelegateRecordingTest, QuittingDuringAStopWaitsForTheFileInsteadOfFinishingASecondTime) {
    startRecording();
    delegate->toggleRecording();
    ASSERT_EQ(flow().phase(), RecordingPhase::stopping);
    delegate->requestQuit();
    scheduler.advance(1999ms);
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(recorder->finishCalls, 0);
    scheduler.advance(1ms);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(recorder->stopCalls, 1);
    EXPECT_EQ(history->items().size(), 1u);
}

TEST_F(AppDelegateRecordingTest, QuittingDuringTheStartStopsTheRecordingOnceItRunsThenQuits) {
    flow().beginRecording(QGuiApplication::primaryScreen(), std::nullopt);
    scheduler.advance(100ms);
    delegate->requestQuit();
    EXPECT_EQ(quits, 0);
    ASSERT_TRUE(testing::advanceUntil(scheduler, [this] { return quits > 0; }));
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(recorder->starts.size(), 1u);
    EXPECT_EQ(recorder->stopCalls, 1);
    EXPECT_FALSE(recorder->isRecording());
}

TEST_F(AppDelegateRecordingTest, WhileQuittingFinishesTheFileTheRecordCommandDoesNothing) {
    startRecording();
    delegate->requestQuit();
    EXPECT_EQ(recorder->finishCalls, 1);
    delegate->toggleRecording();
    EXPECT_EQ(recorder->stopCalls, 0);
    scheduler.advance(1s);
    EXPECT_EQ(quits, 1);

    delegate->aboutToQuit();
    EXPECT_FALSE(input->hasButtonMonitors()) << "terminating stops the click and key aids";
    EXPECT_EQ(delegate->recordingPillController()->panel(), nullptr);
}

} // namespace
} // namespace vantorell
