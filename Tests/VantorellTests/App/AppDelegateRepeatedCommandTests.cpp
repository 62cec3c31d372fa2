// A command given again while its capture is still opening or open, as a key held down or pressed
// in a burst gives it: one overlay over one grab, and the next command after it works as usual.
#include "Vantorell/App/AppDelegate.h"

#include "App/AppServicesTestSupport.h"
#include "App/CaptureTestSupport.h"
#include "App/TestScreenRecorder.h"
#include "EventLoopWait.h"
#include "ManualScheduler.h"
#include "Platform/Input/HotkeyGrabber.h"
#include "TestDisplayServer.h"
#include "UI/SelectionOverlayTestSupport.h"
#include "Vantorell/Services/Capture/ScreenCoordinateHelper.h"
#include "Vantorell/UI/AreaSelection/AreaSelectionOverlayView.h"
#include "Vantorell/UI/OverlaySession/KeyHandlingOverlayPanel.h"
#include "Vantorell/UI/StatusMenu/StatusMenu.h"
#include "VantorellCore/Preferences/AppPreferences.h"
#include "VantorellCore/Preferences/InMemorySettingsStore.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

using namespace std::chrono_literals;

// Takes every hotkey and lets the test press them, as the window system would report a press.
class PressableKeysGrabber : public platform::HotkeyGrabber {
public:
    bool grab(int, QKeyCombination) override { return true; }
    void ungrab(int) override {}
};

class AppDelegateRepeatedCommandTest : public testing::DelegateTestGround {
protected:
    void SetUp() override {
        platform::DisplayServer::setShared(&server);
        preferences.setShowQuickGuideOnStartup(false);
        preferences.setAutoDismissOverlay(false);
        preferences.setSaveFolderPath(home.filePath(QStringLiteral("Captures")));
        for (QScreen* screen : QGuiApplication::screens())
            server.content.displays.push_back(
                platform::Display{platform::DisplayId(server.content.displays.size() + 1), screen->name(),
                                  ScreenCoordinateHelper::deviceGeometry(screen)});
        // Another application's window, for the picker to offer.
        const QPoint origin = QGuiApplication::primaryScreen()->geometry().topLeft();
        server.content.windows.push_back(
            platform::WindowInfo{0x4000007, 4242, QStringLiteral("Editor"), QStringLiteral("Untitled"),
                                 QRect(origin + QPoint(50, 40), QSize(320, 180)), 0, true});
        QCursor::setPos(QGuiApplication::primaryScreen()->geometry().center());

        AppServices services;
        services.preferences = &preferences;
        services.scheduler = &scheduler;
        auto ownedGrabber = std::make_unique<PressableKeysGrabber>();
        grabber = ownedGrabber.get();
        services.hotkeyManager = std::make_unique<GlobalHotkeyManager>(std::move(ownedGrabber));
        services.captureService = &captureService;
        auto ownedRecorder = std::make_unique<testing::TestScreenRecorder>();
        recorder = ownedRecorder.get();
        recorder->startTakes = 400ms;
        recorder->stopTakes = 1s;
        recorder->result.fileURL = QUrl::fromLocalFile(home.filePath(QStringLiteral("Captures/a.mp4")));
        services.recorder = std::move(ownedRecorder);
        services.historyStore = std::make_unique<CaptureHistoryStore>(15);
        history = services.historyStore.get();
        testing::addCaptureWindows(services, preferences, scheduler);
        areaSelection = services.areaSelectionController.get();
        windowPicker = services.windowPickerController.get();
        services.fileRevealer = std::make_unique<testing::RecordingRevealer>();
        services.quitApplication = [] {};
        delegate = std::make_unique<AppDelegate>(std::move(services));
        delegate->start();
    }
    void TearDown() override {
        delegate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::DisplayServer::setShared(nullptr);
    }

    // One press, delivered as the manager delivers it: on a later turn of the event loop. The
    // window system may tell when the key went down.
    void press(VantorellHotkey hotkey, std::optional<std::int64_t> pressedAt = std::nullopt) {
        ASSERT_TRUE(grabber->onPressed) << "the hotkeys were not registered";
        grabber->pressedAt = pressedAt;
        grabber->onPressed(static_cast<int>(rawValue(hotkey)));
        grabber->pressedAt.reset();
        QCoreApplication::sendPostedEvents();
    }

    QAction* statusMenuAction(const QString& title) const {
        for (QAction* action : delegate->statusMenu()->menu()->actions())
            if (action->text().section(QLatin1Char('\t'), 0, 0) == title)
                return action;
        return nullptr;
    }

    // The overlay on screen, whichever kind it is: its panels, each still shown.
    std::vector<KeyHandlingOverlayPanel*> shownOverlayPanels() const {
        std::vector<KeyHandlingOverlayPanel*> shown;
        for (const auto* panels : {&areaSelection->panels(), &windowPicker->panels()})
            for (const QPointer<KeyHandlingOverlayPanel>& panel : *panels)
                if (panel && panel->isVisible())
                    shown.push_back(panel.data());
        return shown;
    }
    // Reads of the screen: frozen snapshots, window grabs and window listings.
    std::size_t screenReads() const {
        return server.regionGrabs.size() + server.windowGrabs.size() + std::size_t(server.contentQueries);
    }

    QTemporaryDir home;
    PressableKeysGrabber* grabber = nullptr;
    testing::TestScreenRecorder* recorder = nullptr;
    CaptureHistoryStore* history = nullptr;
    AreaSelectionController* areaSelection = nullptr;
    WindowPickerController* windowPicker = nullptr;
    std::unique_ptr<AppDelegate> delegate;
};

// The command twice while its capture is still opening, and once more when its overlay is open.
// Then Esc, where there is an overlay, and the command once more, which opens it afresh.
TEST_F(AppDelegateRepeatedCommandTest, ACommandGivenAgainWhileItsCaptureOpensOrIsOpenDoesNothingNew) {
    const struct {
        const char* label;
        std::function<void()> give;
        // From the command to its overlay, or to its capture when it has none.
        Millis opening;
        bool hasOverlay;
    } cases[] = {
        {"area hotkey", [this] { press(VantorellHotkey::captureArea); }, 45ms, true},
        {"window hotkey", [this] { press(VantorellHotkey::captureWindow); }, 45ms, true},
        {"full-screen hotkey", [this] { press(VantorellHotkey::captureFullScreen); }, 60ms, false},
        {"text hotkey", [this] { press(VantorellHotkey::captureOCR); }, 45ms, true},
        {"record hotkey", [this] { press(VantorellHotkey::toggleRecord); }, 0ms, true},
        {"area from the tray menu",
         [this] {
             QAction* action = statusMenuAction(QStringLiteral("Capture Area"));
             ASSERT_NE(action, nullptr);
             action->trigger();
         },
         45ms, true},
        {"record from the tray menu", [this] { delegate->statusMenu()->recordAction()->trigger(); }, 0ms,
         true},
    };
    const std::size_t screens = QGuiApplication::screens().size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::size_t readsBefore = screenReads();
        const qsizetype historyBefore = history->items().size();

        c.give();
        scheduler.advance(c.opening / 3);
        c.give();
        scheduler.advance(c.opening / 3);
        c.give();
        scheduler.advance(c.opening - 2 * (c.opening / 3));
        if (!c.hasOverlay)
            scheduler.advance(c.opening + 100ms);
        const std::vector<KeyHandlingOverlayPanel*> opened = shownOverlayPanels();
        EXPECT_EQ(opened.size(), c.hasOverlay ? screens : 0u);
        const std::size_t readsOfOneOpening = screenReads() - readsBefore;
        EXPECT_EQ(history->items().size() - historyBefore, c.hasOverlay ? 0 : 1);

        if (c.hasOverlay) {
            c.give();
            scheduler.advance(c.opening + 100ms);
            EXPECT_EQ(shownOverlayPanels(), opened) << "the same overlay, neither replaced nor doubled";
            EXPECT_EQ(screenReads() - readsBefore, readsOfOneOpening);
            ASSERT_FALSE(opened.empty());
            QTest::keyClick(opened.front(), Qt::Key_Escape);
            EXPECT_TRUE(shownOverlayPanels().empty());
        }
        EXPECT_TRUE(recorder->starts.empty());

        const std::size_t readsBeforeAgain = screenReads();
        c.give();
        scheduler.advance(c.opening);
        const std::vector<KeyHandlingOverlayPanel*> reopened = shownOverlayPanels();
        EXPECT_EQ(reopened.size(), c.hasOverlay ? screens : 0u)
            << "given after the capture has ended, the command opens it again";
        EXPECT_EQ(readsOfOneOpening, screenReads() - readsBeforeAgain)
            << "the repeated commands read the screen no more than a single one";
        if (!reopened.empty())
            QTest::keyClick(reopened.front(), Qt::Key_Escape);
        scheduler.advance(1s);
        EXPECT_TRUE(shownOverlayPanels().empty());
    }
}

// Each command holds only itself: another command's selection takes the overlay over as before,
// and the command it replaced works again at once.
TEST_F(AppDelegateRepeatedCommandTest, AnotherCommandStillReplacesTheSelectionAndFreesTheReplaced) {
    press(VantorellHotkey::captureArea);
    scheduler.advance(45ms);
    ASSERT_TRUE(areaSelection->isSelecting());
    // The panels themselves may serve the next selection; what each selection shows is its own.
    const QPointer<AreaSelectionOverlayView> areaView =
        areaSelection->viewOn(QGuiApplication::primaryScreen());
    press(VantorellHotkey::captureOCR);
    scheduler.advance(45ms);
    ASSERT_TRUE(areaSelection->isSelecting());
    const QPointer<AreaSelectionOverlayView> textView =
        areaSelection->viewOn(QGuiApplication::primaryScreen());
    EXPECT_NE(textView, areaView);
    EXPECT_TRUE(!areaView || areaView->isHidden()) << "the replaced selection shows nothing any more";
    EXPECT_EQ(server.regionGrabs.size(), 2u);

    press(VantorellHotkey::captureArea);
    scheduler.advance(45ms);
    EXPECT_EQ(server.regionGrabs.size(), 3u) << "the replaced area capture no longer holds its command";
    AreaSelectionOverlayView* view = areaSelection->viewOn(QGuiApplication::primaryScreen());
    EXPECT_NE(view, textView.data());
    EXPECT_TRUE(!textView || textView->isHidden());
    ASSERT_NE(view, nullptr);
    testing::drag(view, {10, 10}, {110, 60});
    ASSERT_EQ(history->items().size(), 1);
    EXPECT_EQ(history->items().front().title(), QStringLiteral("Area"));
}

// A recording still starts and stops by its hotkey: presses during the selection change nothing,
// the one after the recording has begun stops it, and the next opens a new selection.
TEST_F(AppDelegateRepeatedCommandTest, TheRecordHotkeyStillStopsARecordingAndThenStartsAnother) {
    press(VantorellHotkey::toggleRecord);
    press(VantorellHotkey::toggleRecord);
    press(VantorellHotkey::toggleRecord);
    ASSERT_TRUE(areaSelection->isSelecting());
    AreaSelectionOverlayView* view = areaSelection->viewOn(QGuiApplication::primaryScreen());
    ASSERT_NE(view, nullptr);
    testing::drag(view, {100, 50}, {500, 350});
    EXPECT_FALSE(areaSelection->isSelecting());
    ASSERT_TRUE(testing::advanceUntil(
        scheduler, [this] { return delegate->recordingFlow()->phase() == RecordingPhase::recording; }));
    EXPECT_EQ(recorder->starts.size(), 1u);

    press(VantorellHotkey::toggleRecord);
    EXPECT_EQ(delegate->recordingFlow()->phase(), RecordingPhase::stopping);
    ASSERT_TRUE(testing::advanceUntil(
        scheduler, [this] { return delegate->recordingFlow()->phase() == RecordingPhase::idle; }));
    EXPECT_EQ(recorder->stopCalls, 1);
    EXPECT_EQ(history->items().size(), 1);

    press(VantorellHotkey::toggleRecord);
    EXPECT_TRUE(areaSelection->isSelecting());
    areaSelection->cancelSilently();
}

TEST_F(AppDelegateRepeatedCommandTest, TheRecordHotkeyEndsTheRecordingWhereItWasPressed) {
    press(VantorellHotkey::toggleRecord);
    AreaSelectionOverlayView* view = areaSelection->viewOn(QGuiApplication::primaryScreen());
    ASSERT_NE(view, nullptr);
    testing::drag(view, {100, 50}, {500, 350});
    ASSERT_TRUE(testing::advanceUntil(
        scheduler, [this] { return delegate->recordingFlow()->phase() == RecordingPhase::recording; }));

    press(VantorellHotkey::toggleRecord, 4'242'000);
    EXPECT_EQ(recorder->endings, std::vector<platform::MediaTime>{4'242'000});
    EXPECT_EQ(recorder->endingsAtStop, std::vector<std::size_t>{1});
    ASSERT_TRUE(testing::advanceUntil(
        scheduler, [this] { return delegate->recordingFlow()->phase() == RecordingPhase::idle; }));
}

} // namespace
} // namespace vantorell
