#include "Vantorell/Flows/RecordingFlow.h"

#include "App/CaptureTestSupport.h"
#include "App/TestScreenRecorder.h"
#include "EventLoopWait.h"
#include "TestDisplayServer.h"
#include "TestInputMonitor.h"
#include "UI/SelectionOverlayTestSupport.h"
#include "Vantorell/Flows/CaptureErrorReporter.h"
#include "Vantorell/Flows/CapturePresenter.h"
#include "Vantorell/Flows/CaptureStage.h"
#include "Vantorell/Services/Capture/ScreenCaptureService.h"
#include "Vantorell/Services/Input/AccessibilityPermissionService.h"
#include "Vantorell/Services/Recording/ScreenRecorderError.h"
#include "Vantorell/UI/AreaSelection/AreaSelectionController.h"
#include "Vantorell/UI/AreaSelection/AreaSelectionOverlayView.h"
#include "Vantorell/UI/Common/FloatingPanel.h"
#include "Vantorell/UI/OverlaySession/KeyHandlingOverlayPanel.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayCardView.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayController.h"
#include "Vantorell/UI/RecordingHUD/RecordingHUDCoordinator.h"
#include "Vantorell/UI/RecordingPill/RecordingPillController.h"
#include "Vantorell/UI/RecordingPill/RecordingPillView.h"
#include "VantorellCore/History/CaptureHistoryStore.h"
#include "VantorellCore/Preferences/AppPreferences.h"
#include "VantorellCore/Preferences/InMemorySettingsStore.h"

#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace vantorell {
namespace {

using namespace std::chrono_literals;
using testing::SeenToast;

class RecordingFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        preferences.setSaveFolderPath(home.filePath(QStringLiteral("Recordings")));
        preferences.setAutoDismissOverlay(false);
        QObject::connect(&stage, &CaptureStage::prepared, [this] { ++prepares; });
        flow.updateStatusIcon = [this](bool recording) { icons.push_back(recording); };
        QObject::connect(&flow, &RecordingFlow::phaseChanged,
                         [this](RecordingPhase phase) { phases.push_back(phase); });
        recorder.startTakes = 500ms;
        recorder.stopTakes = 300ms;
        recorder.result =
            RecordingResult{QUrl::fromLocalFile(home.filePath(QStringLiteral("Recordings/clip.mp4"))),
                            RecordingOutputFormat::mp4,
                            75.0,
                            std::nullopt,
                            true,
                            true};
        QCursor::setPos(screen->geometry().center());
    }
    void TearDown() override {
        areaSelection.cancelSilently();
        hud.stop();
        pill.hide();
        card.hide();
        toasts.hide();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Runs the clock until the flow is idle again.
    void settle() {
        ASSERT_TRUE(
            testing::advanceUntil(scheduler, [this] { return flow.phase() == RecordingPhase::idle; }));
    }
    // Starts a recording of the whole screen and lets it run.
    void startRecording() {
        flow.beginRecording(screen, std::nullopt);
        ASSERT_TRUE(
            testing::advanceUntil(scheduler, [this] { return flow.phase() != RecordingPhase::starting; }));
        ASSERT_EQ(flow.phase(), RecordingPhase::recording);
    }

    QScreen* screen = QGuiApplication::primaryScreen();
    QTemporaryDir home;
    AppPreferences preferences{std::make_shared<InMemorySettingsStore>()};
    testing::ManualScheduler scheduler;
    testing::ScopedSharedScheduler useScheduler{scheduler};
    testing::TestDisplayServer server;
    testing::TestInputMonitor input;
    testing::TestScreenRecorder recorder;
    ScreenCaptureService captureService{&server};
    AccessibilityPermissionService accessibility{&server};
    AreaSelectionController areaSelection{preferences};
    RecordingPillController pill{[this] { return screen; }};
    RecordingHUDCoordinator hud{&input, scheduler};
    CaptureHistoryStore history{15};
    QuickOverlayController card{scheduler};
    ToastController toasts{scheduler};
    testing::RecordingRevealer revealer;
    CaptureErrorReporter errors{toasts, captureService, accessibility};
    CaptureStage stage{captureService, areaSelection, card, errors, scheduler};
    CapturePresenter presenter{history,     card,
                               toasts,      revealer,
                               preferences, [] { return QDateTime(QDate(2026, 3, 4), QTime(10, 20, 30)); }};
    RecordingFlow flow{
        stage, RecordingFlow::Parts{recorder, pill, hud, accessibility, preferences, presenter, toasts}};
    int prepares = 0;
    std::vector<bool> icons;
    std::vector<RecordingPhase> phases;
};

TEST_F(RecordingFlowTest, TheCommandOpensTheRecordSelectionAndSpaceRecordsTheWholeScreen) {
    // The frames start before the pill shows (its window made, to be left out): the first picture
    // waits for none of the pill's showing.
    std::optional<bool> pillShownAtStart;
    recorder.onStart = [&] { pillShownAtStart = pill.panel() && pill.panel()->isVisible(); };
    flow.toggleRecording();
    EXPECT_EQ(prepares, 1);
    ASSERT_TRUE(areaSelection.isSelecting());
    ASSERT_FALSE(areaSelection.panels().empty());
    QTest::keyClick(areaSelection.panels().front(), Qt::Key_Space);
    ASSERT_NE(pill.panel(), nullptr);
    ASSERT_EQ(recorder.starts.size(), 1u) << "the recorder starts at the press";
    EXPECT_EQ(pillShownAtStart, std::optional(false)) << "the recorder starts before the pill shows";
    EXPECT_TRUE(pill.panel()->isVisible()) << "and the pill shows at once after";
    const ScreenRecorder::StartRequest& request = recorder.starts.front();
    EXPECT_EQ(request.screen, screen);
    EXPECT_FALSE(request.localCropRect.has_value());
    EXPECT_EQ(request.saveFolder, home.filePath(QStringLiteral("Recordings")));
    EXPECT_TRUE(QDir(request.saveFolder).exists());
    ASSERT_EQ(request.excludedWindowIDs.size(), 1u) << "only the pill is left out";
    EXPECT_EQ(request.excludedWindowIDs.front(), pill.panelWindowId().value());
}

TEST_F(RecordingFlowTest, ADraggedAreaIsRecordedAndEscEndsTheSelectionWithNothingLeft) {
    flow.toggleRecording();
    AreaSelectionOverlayView* view = areaSelection.viewOn(screen);
    ASSERT_NE(view, nullptr);
    testing::drag(view, {100, 80}, {420, 320});
    ASSERT_EQ(recorder.starts.size(), 1u);
    EXPECT_EQ(recorder.starts.front().localCropRect, QRect(100, 80, 320, 240));
    flow.stopRecordingFlow();
    settle();

    const size_t startsBefore = recorder.starts.size();
    flow.toggleRecording();
    ASSERT_TRUE(areaSelection.isSelecting());
    QTest::keyClick(areaSelection.panels().front(), Qt::Key_Escape);
    scheduler.advance(1s);
    EXPECT_FALSE(areaSelection.isSelecting());
    EXPECT_EQ(recorder.starts.size(), startsBefore);
    EXPECT_EQ(pill.panel(), nullptr);
    EXPECT_EQ(flow.phase(), RecordingPhase::idle);
}

TEST_F(RecordingFlowTest, TheSettingsChooseFormatAudioAndWhichAidsRun) {
    const struct {
        const char* what;
        RecordingOutputFormat format;
        bool systemAudio, microphone, clicks, keys;
    } cases[] = {
        {"GIF with both aids", RecordingOutputFormat::gif, false, false, true, true},
        {"MP4 with both sources and no aids", RecordingOutputFormat::mp4, true, true, false, false},
        {"clicks only", RecordingOutputFormat::mp4, false, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        preferences.setRecordingFormat(c.format);
        preferences.setRecordSystemAudio(c.systemAudio);
        preferences.setRecordMicrophone(c.microphone);
        preferences.setRecordClickHighlights(c.clicks);
        preferences.setRecordKeystrokeHUD(c.keys);
        recorder.starts.clear();
        startRecording();
        ASSERT_EQ(recorder.starts.size(), 1u);
        EXPECT_EQ(recorder.starts.front().format, c.format);
        EXPECT_EQ(recorder.starts.front().captureSystemAudio, c.systemAudio);
        EXPECT_EQ(recorder.starts.front().captureMicrophone, c.microphone);
        EXPECT_EQ(input.hasButtonMonitors(), c.clicks);
        EXPECT_EQ(input.hasKeyMonitors(), c.keys);
        EXPECT_EQ(hud.keystrokePanel() != nullptr, c.keys);
        EXPECT_EQ(icons.back(), true);
        flow.toggleRecording();
        EXPECT_FALSE(input.hasButtonMonitors());
        EXPECT_FALSE(input.hasKeyMonitors());
        settle();
    }
}

TEST_F(RecordingFlowTest, TheKeystrokeDisplayAsksForInputTrustAtEveryStartAndRecordsAnyway) {
    server.inputTrust = false;
    preferences.setRecordKeystrokeHUD(true);
    for (int run = 1; run <= 2; ++run) {
        startRecording();
        EXPECT_EQ(server.inputTrustRequests, run);
        flow.toggleRecording();
        settle();
    }
    preferences.setRecordKeystrokeHUD(false);
    startRecording();
    EXPECT_EQ(server.inputTrustRequests, 2);
}

TEST_F(RecordingFlowTest, StoppingTakesThePillAidsAndIconAwayAtOnceThenShowsCardHistoryAndToast) {
    preferences.setRecordClickHighlights(true);
    startRecording();
    ASSERT_NE(pill.panel(), nullptr);
    pill.view()->stopButton()->click();
    EXPECT_EQ(pill.panel(), nullptr);
    EXPECT_FALSE(input.hasButtonMonitors());
    EXPECT_EQ(icons, (std::vector<bool>{true, false}));
    EXPECT_EQ(flow.phase(), RecordingPhase::stopping);
    EXPECT_TRUE(history.items().empty()) << "nothing is added before the file is finished";

    settle();
    ASSERT_EQ(history.items().size(), 1u);
    EXPECT_EQ(history.items().front().title(), QStringLiteral("MP4 Recording"));
    EXPECT_EQ(history.items().front().subtitle(), QStringLiteral("01:15"));
    ASSERT_NE(card.card(), nullptr);
    EXPECT_TRUE(std::holds_alternative<QuickOverlayRecording>(card.card()->payload()));
    EXPECT_EQ(
        testing::shownToast(toasts),
        (SeenToast{QStringLiteral("Saved MP4 Recording (System Audio + Mic)"), QStringLiteral("clip.mp4"),
                   QStringLiteral("video.fill"), false, QStringLiteral("Reveal")}));
    EXPECT_TRUE(testing::staysFor(toasts, scheduler, 3.6));
    EXPECT_EQ(phases, (std::vector<RecordingPhase>{RecordingPhase::starting, RecordingPhase::recording,
                                                   RecordingPhase::stopping, RecordingPhase::idle}));
}

TEST_F(RecordingFlowTest, AStopWithTheMomentOfItsKeyPressEndsTheFileThereAndOthersWhenHandled) {
    startRecording();
    flow.toggleRecording(platform::MediaTime(123'456'789));
    EXPECT_EQ(recorder.endings, std::vector<platform::MediaTime>{123'456'789});
    EXPECT_EQ(recorder.endingsAtStop, std::vector<std::size_t>{1}) << "the moment must come before the stop";
    settle();

    // The pill's button says nothing of when it was pressed: the stop is its own moment.
    startRecording();
    pill.view()->stopButton()->click();
    settle();
    EXPECT_EQ(recorder.endings.size(), 1u);
    EXPECT_EQ(recorder.stopCalls, 2);
}

TEST_F(RecordingFlowTest, TheSavedTitleNamesTheSourcesWrittenIntoTheFile) {
    const struct {
        RecordingOutputFormat format;
        bool systemAudio, microphone;
        const char* title;
    } cases[] = {
        {RecordingOutputFormat::mp4, true, true, "Saved MP4 Recording (System Audio + Mic)"},
        {RecordingOutputFormat::mp4, false, true, "Saved MP4 Recording (Mic)"},
        {RecordingOutputFormat::mp4, true, false, "Saved MP4 Recording (System Audio)"},
        {RecordingOutputFormat::mp4, false, false, "Saved MP4 Recording"},
        {RecordingOutputFormat::gif, false, false, "Saved GIF Recording"},
    };
    for (const auto& c : cases) {
        RecordingResult result;
        result.format = c.format;
        result.capturedSystemAudio = c.systemAudio;
        result.capturedMicrophone = c.microphone;
        EXPECT_EQ(CapturePresenter::savedTitle(result), QString::fromLatin1(c.title));
    }
}

TEST_F(RecordingFlowTest, ARecordingThatEndedEarlySaysWhatWasKeptWhereAndWhy) {
    // The recorder kept what it could: the history and the card show it, and the toast says what was kept,
    // where, and what ended it or its sound.
    const QString saved =
        home.filePath(QStringLiteral("Recordings/Vantorell-Recording-2026-03-04-102030.mp4"));
    const QString cached =
        QDir::homePath() + QStringLiteral("/.cache/Vantorell/Vantorell-Recording-2026-03-04-102030.mp4");
    struct Case {
        const char* name;
        QString file;
        QString fallbackFolder;
        QString stoppedEarlyBecause;
        std::optional<double> soundEndsEarlyAt;
        SeenToast toast;
        double seconds;
    };
    const QString movie = QStringLiteral("Vantorell-Recording-2026-03-04-102030.mp4");
    const Case cases[] = {
        {"the disk filled",
         saved,
         {},
         QStringLiteral("No space left on device"),
         std::nullopt,
         SeenToast{QStringLiteral("Recording Stopped Early"),
                   QStringLiteral("Kept 1:22 as ") + movie +
                       QStringLiteral(" \u00B7 No space left on device"),
                   QStringLiteral("video.fill"), true, QStringLiteral("Reveal")},
         5.5},
        {"the save folder went", cached, QDir::homePath() + QStringLiteral("/.cache/Vantorell"),
         QStringLiteral("The save folder is gone"), std::nullopt,
         SeenToast{QStringLiteral("Recording Stopped Early"),
                   QStringLiteral("Kept 1:22 in ~/.cache/Vantorell \u00B7 The save folder is gone"),
                   QStringLiteral("video.fill"), true, QStringLiteral("Reveal")},
         5.5},
        {"the sound server went away",
         saved,
         {},
         {},
         3.4,
         SeenToast{QStringLiteral("Saved MP4 Recording (System Audio)"),
                   movie + QStringLiteral(" \u00B7 Sound ends at 0:03"), QStringLiteral("video.fill"), false,
                   QStringLiteral("Reveal")},
         3.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.result = RecordingResult{};
        recorder.result.fileURL = QUrl::fromLocalFile(c.file);
        recorder.result.duration = 82.4;
        recorder.result.capturedSystemAudio = true;
        recorder.result.fallbackFolder = c.fallbackFolder;
        recorder.result.stoppedEarlyBecause = c.stoppedEarlyBecause;
        recorder.result.soundEndsEarlyAt = c.soundEndsEarlyAt;
        startRecording();
        flow.toggleRecording();
        settle();
        EXPECT_EQ(testing::shownToast(toasts), c.toast);
        ASSERT_NE(card.card(), nullptr);
        EXPECT_TRUE(std::holds_alternative<QuickOverlayRecording>(card.card()->payload()));
        ASSERT_FALSE(history.items().empty());
        EXPECT_EQ(history.items().front().title(), QStringLiteral("MP4 Recording"));
        EXPECT_TRUE(testing::staysFor(toasts, scheduler, c.seconds));
    }
}

TEST_F(RecordingFlowTest, AGifEndsWithItsOwnSymbolAndTheCardCopiesTheFileURLOnly) {
    recorder.result =
        RecordingResult{QUrl::fromLocalFile(home.filePath(QStringLiteral("Recordings/loop.gif"))),
                        RecordingOutputFormat::gif,
                        4.0,
                        std::nullopt,
                        false,
                        false};
    startRecording();
    flow.toggleRecording();
    settle();
    EXPECT_EQ(testing::shownToast(toasts),
              (SeenToast{QStringLiteral("Saved GIF Recording"), QStringLiteral("loop.gif"),
                         QStringLiteral("photo.stack"), false, QStringLiteral("Reveal")}));
    EXPECT_EQ(history.items().front().title(), QStringLiteral("GIF Recording"));

    const QuickOverlayActions actions =
        presenter.cardActions(std::make_shared<const PresentedCapture>(recorder.result));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    actions.onCopy();
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->urls(), QList<QUrl>{recorder.result.fileURL});
    EXPECT_FALSE(copied->hasImage());
    EXPECT_EQ(testing::shownToast(toasts),
              (SeenToast{QStringLiteral("GIF File Copied"), QStringLiteral("loop.gif"),
                         QStringLiteral("checkmark.circle.fill"), false, std::nullopt}));
    EXPECT_TRUE(testing::staysFor(toasts, scheduler, 2.8));

    actions.onRevealFile(recorder.result.fileURL);
    EXPECT_EQ(revealer.revealed, std::vector<QUrl>{recorder.result.fileURL});
    EXPECT_FALSE(actions.onAnnotate || actions.onPin || actions.onAskAI || actions.onSave ||
                 actions.onDismiss);
}

TEST_F(RecordingFlowTest, AGifKeptInTheCacheFolderSaysWhereItWent) {
    // The save folder could not take it; the recorder put it into the user's cache folder.
    struct Case {
        QString folder;
        QString subtitle;
    };
    const Case cases[] = {
        {QDir::homePath() + QStringLiteral("/.cache/Vantorell"), QStringLiteral("In ~/.cache/Vantorell")},
        {QStringLiteral("/var/cache/user/Vantorell"), QStringLiteral("In /var/cache/user/Vantorell")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        recorder.result = RecordingResult{};
        recorder.result.fileURL =
            QUrl::fromLocalFile(c.folder + QStringLiteral("/Vantorell-Clip-2026-03-04-102030.gif"));
        recorder.result.format = RecordingOutputFormat::gif;
        recorder.result.duration = 30.0;
        recorder.result.fallbackFolder = c.folder;
        startRecording();
        flow.toggleRecording();
        settle();
        EXPECT_EQ(testing::shownToast(toasts),
                  (SeenToast{QStringLiteral("Saved GIF Recording"), c.subtitle, QStringLiteral("photo.stack"),
                             false, QStringLiteral("Reveal")}));
        ASSERT_FALSE(history.items().empty());
        EXPECT_EQ(history.items().front().title(), QStringLiteral("GIF Recording"));
        ASSERT_NE(toasts.bannerView(), nullptr);
        ASSERT_NE(toasts.bannerView()->actionButton(), nullptr);
        toasts.bannerView()->actionButton()->click();
        ASSERT_FALSE(revealer.revealed.empty());
        EXPECT_EQ(revealer.revealed.back(), recorder.result.fileURL);
    }
}

TEST_F(RecordingFlowTest, AFailedStopSaysRecordingStoppedAndAddsNothing) {
    startRecording();
    recorder.stopError =
        std::make_exception_ptr(ScreenRecorderError(ScreenRecorderError::Kind::noFramesCaptured));
    flow.toggleRecording();
    settle();
    EXPECT_TRUE(history.items().empty());
    EXPECT_EQ(card.panel(), nullptr);
    const std::optional<SeenToast> toast = testing::shownToast(toasts);
    ASSERT_TRUE(toast.has_value());
    EXPECT_EQ(toast->title, QStringLiteral("Recording Stopped"));
    EXPECT_EQ(toast->subtitle, ScreenRecorderError(ScreenRecorderError::Kind::noFramesCaptured).message());
    EXPECT_EQ(toast->symbol, QStringLiteral("video.slash"));
    EXPECT_TRUE(toast->isError);
    EXPECT_TRUE(testing::staysFor(toasts, scheduler, 2.8));
}

TEST_F(RecordingFlowTest, AFileThatCanNoLongerBeWrittenEndsTheRecordingAtOnceInTheSystemsWords) {
    startRecording();
    recorder.stopError = std::make_exception_ptr(SystemError(0, QStringLiteral("No space left on device")));
    // The recorder finds its file can take no more; nobody pressed Stop.
    emit recorder.writingFailed();
    EXPECT_EQ(flow.phase(), RecordingPhase::stopping);
    EXPECT_EQ(pill.panel(), nullptr);
    settle();
    EXPECT_TRUE(history.items().empty());
    const std::optional<SeenToast> toast = testing::shownToast(toasts);
    ASSERT_TRUE(toast.has_value());
    EXPECT_EQ(toast->title, QStringLiteral("Recording Stopped"));
    EXPECT_EQ(toast->subtitle, QStringLiteral("No space left on device"));
    EXPECT_TRUE(toast->isError);
}

TEST_F(RecordingFlowTest, AFailedStartTakesEverythingAwayAndReportsTheError) {
    preferences.setRecordClickHighlights(true);
    recorder.startError = std::make_exception_ptr(std::runtime_error("the encoder is missing"));
    flow.beginRecording(screen, std::nullopt);
    settle();
    EXPECT_EQ(pill.panel(), nullptr);
    EXPECT_FALSE(input.hasButtonMonitors());
    EXPECT_EQ(icons, std::vector<bool>{false});
    const std::optional<SeenToast> toast = testing::shownToast(toasts);
    ASSERT_TRUE(toast.has_value());
    EXPECT_TRUE(toast->isError);
    EXPECT_EQ(toast->subtitle, QStringLiteral("the encoder is missing"));

    // A save folder that cannot be made fails before anything is shown.
    QFile blocker(home.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    preferences.setSaveFolderPath(home.filePath(QStringLiteral("file/Recordings")));
    recorder.startError = nullptr;
    recorder.starts.clear();
    flow.beginRecording(screen, std::nullopt);
    EXPECT_EQ(flow.phase(), RecordingPhase::idle);
    EXPECT_TRUE(recorder.starts.empty());
    EXPECT_EQ(pill.panel(), nullptr);
}

TEST_F(RecordingFlowTest, NoScreenRecordingPermissionEndsInItsToastWithoutASelection) {
    server.screenCapturePermission = false;
    flow.toggleRecording();
    EXPECT_FALSE(areaSelection.isSelecting());
    EXPECT_EQ(server.screenCaptureRequests, 1);
    ASSERT_TRUE(testing::shownToast(toasts).has_value());
    EXPECT_TRUE(testing::shownToast(toasts)->isError);
}

// What the record command and Stop do in each phase of a recording.
TEST_F(RecordingFlowTest, CommandsDuringTheStartAndTheStopAreKeptOrIgnored) {
    SCOPED_TRACE("the command while starting stops the recording as soon as it runs");
    flow.beginRecording(screen, std::nullopt);
    scheduler.advance(100ms);
    ASSERT_EQ(flow.phase(), RecordingPhase::starting);
    flow.toggleRecording();
    flow.toggleRecording();
    EXPECT_FALSE(areaSelection.isSelecting()) << "no second selection while starting";
    flow.beginRecording(screen, std::nullopt);
    settle();
    EXPECT_EQ(recorder.starts.size(), 1u) << "never a second start";
    EXPECT_EQ(recorder.stopCalls, 1);
    EXPECT_EQ(pill.panel(), nullptr);
    EXPECT_EQ(history.items().size(), 1u);
    EXPECT_EQ(icons, (std::vector<bool>{true, false}));

    SCOPED_TRACE("the pill's Stop while starting does the same");
    flow.beginRecording(screen, std::nullopt);
    ASSERT_NE(pill.panel(), nullptr);
    pill.view()->stopButton()->click();
    EXPECT_EQ(flow.phase(), RecordingPhase::starting);
    settle();
    EXPECT_EQ(recorder.stopCalls, 2);
    EXPECT_EQ(history.items().size(), 2u);
    EXPECT_EQ(testing::shownToast(toasts)->title, QStringLiteral("Saved MP4 Recording (System Audio + Mic)"));

    SCOPED_TRACE("a failed start drops the kept stop");
    recorder.startError = std::make_exception_ptr(std::runtime_error("no display"));
    flow.beginRecording(screen, std::nullopt);
    flow.toggleRecording();
    settle();
    EXPECT_EQ(recorder.stopCalls, 2);
    recorder.startError = nullptr;
    startRecording();
    EXPECT_EQ(flow.phase(), RecordingPhase::recording) << "the dropped stop must not end the next recording";

    SCOPED_TRACE("commands while stopping are ignored");
    flow.toggleRecording();
    ASSERT_EQ(flow.phase(), RecordingPhase::stopping);
    flow.toggleRecording();
    flow.stopRecordingFlow();
    EXPECT_FALSE(areaSelection.isSelecting());
    settle();
    EXPECT_EQ(recorder.stopCalls, 3);
    EXPECT_EQ(recorder.starts.size(), 4u);
}

} // namespace
} // namespace vantorell
