#include "Vantorell/App/AppDelegate.h"

#include "App/TestScreenRecorder.h"

#include "ManualScheduler.h"
#include "Platform/DisplayServer.h"
#include "VantorellCore/Preferences/AppPreferences.h"
#include "VantorellCore/Preferences/InMemorySettingsStore.h"

#include <QDir>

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
    platform::ShareableContent shareableContent() override {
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
        AppPreferences::overrideShared(&preferences);
        platform::DisplayServer::setShared(&displayServer);
    }
    void TearDown() override {
        delegate.reset();
        platform::DisplayServer::setShared(nullptr);
        AppPreferences::overrideShared(nullptr);
    }

    // A delegate on test pieces; `recorder` stays owned by the delegate.
    void makeDelegate(std::unique_ptr<testing::TestScreenRecorder> ownedRecorder) {
        recorder = ownedRecorder.get();
        AppServices services;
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
        delegate->applicationDidFinishLaunching();

        EXPECT_EQ(heldKeys.size(), 5u);
        EXPECT_EQ(displayServer.calls, 0) << "no permission asked for, no capture";
        EXPECT_EQ(delegate->quickGuideWindowController()->window() != nullptr, showGuide);
        EXPECT_EQ(settings->values(), settingsBefore);
        EXPECT_FALSE(QDir(AppPreferences::defaultSaveFolderURL().toLocalFile()).exists());
        EXPECT_TRUE(delegate->applicationShouldHandleReopen());

        delegate->applicationWillTerminate();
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

} // namespace
} // namespace vantorell
