#include "Vantorell/App/AppDelegate.h"

#include "App/AppServicesTestSupport.h"
#include "App/CaptureTestSupport.h"
#include "App/TestScreenRecorder.h"
#include "TestInputMonitor.h"

#include "ManualScheduler.h"
#include "Platform/DisplayServer.h"
#include "Vantorell/UI/AIAssistant/LocalVisionAIWindowController.h"
#include "Vantorell/UI/Annotator/AnnotatorToolbar.h"
#include "Vantorell/UI/Annotator/AnnotatorToolbarButtons.h"
#include "Vantorell/UI/Annotator/AnnotatorView.h"
#include "Vantorell/UI/Common/ClosingWindow.h"
#include "Vantorell/UI/Pinned/PinPillButton.h"
#include "Vantorell/UI/Pinned/PinnedScreenshotPanel.h"
#include "Vantorell/UI/Pinned/PinnedScreenshotView.h"
#include "Vantorell/UI/Preferences/PreferencesWindowController.h"
#include "Vantorell/UI/QuickGuide/QuickGuideWindowController.h"
#include "VantorellCore/Preferences/AppPreferences.h"
#include "VantorellCore/Preferences/InMemorySettingsStore.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace vantorell {
namespace {

using namespace std::chrono_literals;
using testing::ManualScheduler;
using testing::ScopedSharedScheduler;

class HeldKeysGrabber : public platform::HotkeyGrabber {
public:
    explicit HeldKeysGrabber(std::map<int, QKeyCombination>& held) : held_(held) {}
    bool grab(int id, QKeyCombination combination) override {
        held_[id] = combination;
        return true;
    }
    void ungrab(int id) override { held_.erase(id); }

private:
    std::map<int, QKeyCombination>& held_;
};

// Counts every question put to the window system: launch must ask none. Reading whether a
// permission is granted prompts for nothing; the guide shown at launch does it, counted apart.
class CountingDisplayServer : public platform::DisplayServer {
public:
    platform::DesktopContent desktopContent() override {
        ++calls;
        return {};
    }
    std::vector<platform::Display> displays() override {
        ++calls;
        return {};
    }
    QImage grabRegion(const QRect&, const std::vector<platform::WindowId>&) override {
        ++calls;
        return {};
    }
    QImage grabWindow(platform::WindowId) override {
        ++calls;
        return {};
    }
    std::optional<QPoint> pointerPosition() override {
        ++calls;
        return std::nullopt;
    }
    bool hasScreenCapturePermission() override {
        ++probes;
        return true;
    }
    void requestScreenCapturePermission() override { ++calls; }
    bool isTrustedForInput() override {
        ++probes;
        return true;
    }
    void requestInputTrust() override { ++calls; }
    bool openPermissionSettings(platform::PermissionPane) override {
        ++calls;
        return false;
    }

    int calls = 0;
    int probes = 0;
};

// A recorder that is recording, unless the test says otherwise.
std::unique_ptr<testing::TestScreenRecorder> recordingRecorder() {
    auto recorder = std::make_unique<testing::TestScreenRecorder>();
    recorder->set(true);
    return recorder;
}

class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::DisplayServer::setShared(&displayServer);
    }
    void TearDown() override {
        delegate.reset();
        platform::DisplayServer::setShared(nullptr);
    }

    // A delegate on test pieces; `recorder` stays owned by the delegate. With `withWindows`, it
    // gets every piece the capture flows need, so screenshots can be shown, annotated and pinned.
    void makeDelegate(std::unique_ptr<testing::TestScreenRecorder> ownedRecorder, bool withWindows = false) {
        recorder = ownedRecorder.get();
        AppServices services;
        services.preferences = &preferences;
        services.scheduler = &scheduler;
        if (withWindows) {
            auto monitor = std::make_unique<testing::TestInputMonitor>();
            testing::addCaptureWindows(services, preferences, scheduler, monitor.get());
            services.inputMonitor = std::move(monitor);
            services.fileRevealer = std::make_unique<testing::RecordingRevealer>();
        }
        services.hotkeyManager =
            std::make_unique<GlobalHotkeyManager>(std::make_unique<HeldKeysGrabber>(heldKeys));
        services.captureService = &captureService;
        services.recorder = std::move(ownedRecorder);
        services.historyStore = std::make_unique<CaptureHistoryStore>(15);
        services.quitApplication = [this] { ++quits; };
        delegate = std::make_unique<AppDelegate>(std::move(services));
    }

    CountingDisplayServer displayServer;
    ScreenCaptureService captureService{&displayServer};
    ManualScheduler scheduler;
    ScopedSharedScheduler useScheduler{scheduler};
    std::shared_ptr<InMemorySettingsStore> settings = std::make_shared<InMemorySettingsStore>();
    AppPreferences preferences{settings};
    std::map<int, QKeyCombination> heldKeys;
    testing::TestScreenRecorder* recorder = nullptr;
    std::unique_ptr<AppDelegate> delegate;
    int quits = 0;
};

TEST_F(AppDelegateTest, LaunchTakesTheHotkeysAndAsksNothingOfTheSystem) {
    for (const bool showGuide : {true, false}) {
        SCOPED_TRACE(showGuide);
        preferences.setShowQuickGuideOnStartup(showGuide);
        const QVariantMap settingsBefore = settings->values();
        makeDelegate(nullptr);
        delegate->start();

        EXPECT_EQ(heldKeys.size(), 5u);
        EXPECT_EQ(displayServer.calls, 0) << "no permission asked for, no capture";
        EXPECT_EQ(delegate->quickGuideWindowController()->window() != nullptr, showGuide);
        EXPECT_EQ(settings->values(), settingsBefore);
        EXPECT_FALSE(QDir(AppPreferences::defaultSaveFolderURL().toLocalFile()).exists());
        EXPECT_TRUE(delegate->reopen());

        delegate->aboutToQuit();
        EXPECT_TRUE(heldKeys.empty());
        EXPECT_EQ(quits, 0) << "terminating is the loop's own business";
    }
}

TEST_F(AppDelegateTest, QuitsAtOnceWhenNothingRecords) {
    auto idle = std::make_unique<testing::TestScreenRecorder>();
    makeDelegate(std::move(idle));
    delegate->requestQuit();
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(recorder->finishCalls, 0);

    makeDelegate(nullptr);
    quits = 0;
    delegate->requestQuit();
    EXPECT_EQ(quits, 1);
    delegate->requestQuit(); // the loop did not end (a window refused to close): asking again works
    EXPECT_EQ(quits, 2);
}

TEST_F(AppDelegateTest, QuittingWhileRecordingFinishesTheFileFirst) {
    auto recording = recordingRecorder();
    recording->finishTakes = 3s;
    makeDelegate(std::move(recording));

    delegate->requestQuit();
    delegate->requestQuit(); // a second Ctrl+Q or signal while waiting
    EXPECT_EQ(recorder->finishCalls, 1);
    scheduler.advance(2999ms);
    EXPECT_EQ(quits, 0);
    scheduler.advance(1ms);
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(scheduler.pendingCount(), 0u) << "the deadline goes once the file is done";

    delegate->requestQuit();
    EXPECT_EQ(quits, 2);
    EXPECT_EQ(recorder->finishCalls, 1);
}

TEST_F(AppDelegateTest, QuittingGoesOnWhenTheRecorderFailsOrNeverAnswers) {
    auto failing = recordingRecorder();
    failing->finishFails = true;
    failing->finishTakes = 1s;
    makeDelegate(std::move(failing));
    delegate->requestQuit();
    scheduler.advance(1s);
    EXPECT_EQ(quits, 1);

    quits = 0;
    auto stuck = recordingRecorder();
    stuck->finishTakes = 1h;
    makeDelegate(std::move(stuck));
    delegate->requestQuit();
    scheduler.advance(AppDelegate::recordingFinishTimeout - 1ms);
    EXPECT_EQ(quits, 0);
    scheduler.advance(1ms);
    EXPECT_EQ(quits, 1);
    scheduler.advance(1h); // the recorder answers at last: no second quit
    EXPECT_EQ(quits, 1);
}

std::vector<AnnotatorView*> annotatorWindows() {
    std::vector<AnnotatorView*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* view = qobject_cast<AnnotatorView*>(widget); view && view->isVisible())
            windows.push_back(view);
    return windows;
}

QWidget* visibleWindowTitled(const QString& title) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowTitle() == title)
            return widget;
    return nullptr;
}

// The windows an annotator, a pinned panel and the AI window ask for are opened by the delegate's
// own wiring, each reached by clicking its button.
TEST_F(AppDelegateTest, TheAnnotatorAndPinnedPanelButtonsOpenTheirWindows) {
    preferences.setShowQuickGuideOnStartup(false);
    QTemporaryDir saves;
    preferences.setSaveFolderPath(saves.path());
    makeDelegate(nullptr, true);
    delegate->start();
    QImage image(320, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::darkCyan);

    delegate->openInAnnotator(image);
    ASSERT_EQ(annotatorWindows().size(), 1u);
    auto* toolbar = static_cast<AnnotatorToolbar*>(annotatorWindows().front()->toolbar());
    ASSERT_EQ(delegate->quickGuideWindowController()->window(), nullptr);
    toolbar->helpButton()->click();
    ASSERT_NE(delegate->quickGuideWindowController()->window(), nullptr);
    EXPECT_TRUE(delegate->quickGuideWindowController()->window()->isVisible());

    toolbar->savePNGButton()->click();
    EXPECT_EQ(QDir(saves.path()).entryList({QStringLiteral("*.png")}, QDir::Files).size(), 1);

    toolbar->extractJSONButton()->click();
    QWidget* ai = visibleWindowTitled(LocalVisionAIWindowController::windowTitle);
    ASSERT_NE(ai, nullptr);
    // The AI window's settings button opens Preferences.
    QAbstractButton* settingsButton = nullptr;
    for (QAbstractButton* button : ai->findChildren<QAbstractButton*>())
        if (button->toolTip() == QStringLiteral("Configure Optional Local Ollama / LM Studio Settings"))
            settingsButton = button;
    ASSERT_NE(settingsButton, nullptr);
    settingsButton->click();
    ASSERT_NE(delegate->preferencesWindowController()->window(), nullptr);
    EXPECT_TRUE(delegate->preferencesWindowController()->window()->isVisible());

    delegate->pinImage(image);
    QWidget* pinned = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* panel = qobject_cast<PinnedScreenshotPanel*>(widget); panel && panel->isVisible())
            pinned = panel;
    ASSERT_NE(pinned, nullptr);
    PinnedScreenshotView* view = static_cast<PinnedScreenshotPanel*>(pinned)->view();
    ASSERT_EQ(view->pillButtons().size(), 4u);
    view->pillButtons()[0]->click(); // Copy
    EXPECT_EQ(
        QImage::fromData(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("image/png"))).size(),
        image.size());
    view->pillButtons()[1]->click(); // Annotate
    EXPECT_EQ(annotatorWindows().size(), 2u);
}

} // namespace
} // namespace vantorell
