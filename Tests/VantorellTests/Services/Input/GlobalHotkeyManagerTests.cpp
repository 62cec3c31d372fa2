#include "Vantorell/Services/Input/GlobalHotkeyManager.h"

#include "Platform/X11/X11HotkeyGrabber.h"
#include "SharedXvfbTest.h"
#include "X11TestInput.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <map>
#include <vector>

namespace vantorell {
namespace {

TEST(VantorellHotkeyTest, CasesKeysAndRawValues) {
    const struct {
        VantorellHotkey hotkey;
        std::uint32_t raw;
        Qt::Key key;
        const char* shortcut;
    } cases[] = {
        {VantorellHotkey::captureArea, 1, Qt::Key_6, "Ctrl+Shift+6"},
        {VantorellHotkey::captureWindow, 2, Qt::Key_7, "Ctrl+Shift+7"},
        {VantorellHotkey::captureFullScreen, 3, Qt::Key_8, "Ctrl+Shift+8"},
        {VantorellHotkey::captureOCR, 4, Qt::Key_9, "Ctrl+Shift+9"},
        {VantorellHotkey::toggleRecord, 5, Qt::Key_0, "Ctrl+Shift+0"},
    };
    ASSERT_EQ(allCases<VantorellHotkey>().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.shortcut);
        EXPECT_EQ(allCases<VantorellHotkey>()[i], c.hotkey);
        EXPECT_EQ(rawValue(c.hotkey), c.raw);
        EXPECT_EQ(hotkeyFromRawValue(c.raw), c.hotkey);
        EXPECT_EQ(keyCombination(c.hotkey), QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, c.key));
        EXPECT_EQ(displayShortcut(c.hotkey), QString::fromLatin1(c.shortcut));
    }
    for (const std::uint32_t raw : {0u, 6u, 0xffffffffu})
        EXPECT_EQ(hotkeyFromRawValue(raw), std::nullopt) << raw;
}

// A grabber that grants what the test allows and lets the test press keys.
class TestGrabber : public platform::HotkeyGrabber {
public:
    bool grab(int id, QKeyCombination combination) override {
        grabCalls.push_back(id);
        if (std::ranges::find(refused, combination.key()) != refused.end())
            return false;
        held[id] = combination;
        return true;
    }
    void ungrab(int id) override { held.erase(id); }
    void press(int id, std::optional<std::int64_t> at = std::nullopt) {
        pressedAt = at;
        if (onPressed)
            onPressed(id);
        pressedAt.reset();
    }

    std::vector<Qt::Key> refused;
    std::map<int, QKeyCombination> held;
    std::vector<int> grabCalls;
};

struct ManagerWithTestGrabber {
    ManagerWithTestGrabber() {
        auto owned = std::make_unique<TestGrabber>();
        grabber = owned.get();
        manager = std::make_unique<GlobalHotkeyManager>(std::move(owned));
    }
    TestGrabber* grabber;
    std::unique_ptr<GlobalHotkeyManager> manager;
};

TEST(GlobalHotkeyManagerTest, DeliversOnALaterTurnOfTheEventLoop) {
    ManagerWithTestGrabber fixture;
    std::vector<VantorellHotkey> received;
    fixture.manager->registerAll([&](VantorellHotkey hotkey) { received.push_back(hotkey); });
    EXPECT_EQ(fixture.grabber->grabCalls, (std::vector<int>{1, 2, 3, 4, 5}));

    fixture.grabber->press(3);
    EXPECT_TRUE(received.empty()) << "the command must not run inside the window system's callback";
    QCoreApplication::processEvents();
    EXPECT_EQ(received, std::vector<VantorellHotkey>{VantorellHotkey::captureFullScreen});

    for (const int unknown : {0, 6, -1})
        fixture.grabber->press(unknown);
    QCoreApplication::processEvents();
    EXPECT_EQ(received.size(), 1u);
}

TEST(GlobalHotkeyManagerTest, TheHandlerLearnsWhenItsOwnPressHappened) {
    ManagerWithTestGrabber fixture;
    std::vector<std::optional<std::int64_t>> moments;
    fixture.manager->registerAll([&](VantorellHotkey) { moments.push_back(fixture.manager->triggeredAt()); });
    // Two presses handled on one later turn: each handler sees its own press's moment.
    fixture.grabber->press(5, 1'000'000);
    fixture.grabber->press(5);
    fixture.grabber->press(5, 3'000'000);
    QCoreApplication::processEvents();
    EXPECT_EQ(moments, (std::vector<std::optional<std::int64_t>>{1'000'000, std::nullopt, 3'000'000}));
    EXPECT_EQ(fixture.manager->triggeredAt(), std::nullopt);
}

TEST(GlobalHotkeyManagerTest, SkipsRefusedHotkeysSilently) {
    ManagerWithTestGrabber fixture;
    fixture.grabber->refused = {Qt::Key_7};
    fixture.manager->registerAll([](VantorellHotkey) {});
    EXPECT_EQ(fixture.manager->registeredHotkeys(),
              (QList<VantorellHotkey>{VantorellHotkey::captureArea, VantorellHotkey::captureFullScreen,
                                      VantorellHotkey::captureOCR, VantorellHotkey::toggleRecord}));
}

TEST(GlobalHotkeyManagerTest, RegisteringAgainReplacesTheHandlerAndTheGrabs) {
    ManagerWithTestGrabber fixture;
    int older = 0;
    int newer = 0;
    fixture.manager->registerAll([&](VantorellHotkey) { ++older; });
    fixture.manager->registerAll([&](VantorellHotkey) { ++newer; });
    EXPECT_EQ(fixture.grabber->held.size(), 5u);
    EXPECT_EQ(fixture.manager->registeredHotkeys().size(), 5);

    fixture.grabber->press(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(older, 0);
    EXPECT_EQ(newer, 1);
}

TEST(GlobalHotkeyManagerTest, UnregisterLetsGoButAPressOnItsWayStillArrives) {
    ManagerWithTestGrabber fixture;
    int calls = 0;
    fixture.manager->registerAll([&](VantorellHotkey) { ++calls; });
    fixture.grabber->press(5);
    fixture.manager->unregisterAll();
    EXPECT_TRUE(fixture.grabber->held.empty());
    EXPECT_TRUE(fixture.manager->registeredHotkeys().isEmpty());
    EXPECT_FALSE(fixture.grabber->onPressed);

    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
}

TEST(GlobalHotkeyManagerTest, APressAfterTheManagerIsGoneDoesNothing) {
    ManagerWithTestGrabber fixture;
    int calls = 0;
    fixture.manager->registerAll([&](VantorellHotkey) { ++calls; });
    fixture.grabber->press(1);
    fixture.manager.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

// The whole road on a private X server: another client types through XTest, the manager's own
// connection takes the keys.
class GlobalHotkeyManagerOnXTest : public testing::SharedXvfbTest {
protected:
    static constexpr xcb_keysym_t shiftL = 0xffe1;
    static constexpr xcb_keysym_t controlL = 0xffe3;
    static constexpr xcb_keysym_t altL = 0xffe9;
    static constexpr xcb_keysym_t numLock = 0xff7f;
    static constexpr xcb_keysym_t capsLock = 0xffe5;
    static constexpr std::uint16_t ctrlShift = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;

    void SetUp() override {
        ASSERT_TRUE(server->isRunning()) << server->error().toStdString();
        auto owned = std::make_unique<platform::X11HotkeyGrabber>(server->displayName().toLocal8Bit());
        grabber = owned.get();
        manager = std::make_unique<GlobalHotkeyManager>(std::move(owned));
        other = std::make_unique<testing::X11TestInput>(server->displayName());
        ASSERT_TRUE(other->isConnected());
    }
    void TearDown() override { manager.reset(); }

    void registerRecording() {
        manager->registerAll([this](VantorellHotkey hotkey) { received.push_back(hotkey); });
    }

    // What the handler received for the input typed so far.
    std::vector<VantorellHotkey> takeReceived() {
        grabber->processPendingEvents();
        QCoreApplication::processEvents();
        return std::exchange(received, {});
    }

    platform::X11HotkeyGrabber* grabber = nullptr;
    std::unique_ptr<GlobalHotkeyManager> manager;
    std::vector<VantorellHotkey> received;
    std::unique_ptr<testing::X11TestInput> other;
};

TEST_F(GlobalHotkeyManagerOnXTest, EachHotkeyReachesTheHandlerOnceWhateverTheLockKeys) {
    registerRecording();
    ASSERT_EQ(manager->registeredHotkeys().size(), 5);
    const struct {
        const char* name;
        std::vector<xcb_keysym_t> locks;
    } lockStates[] = {{"no lock", {}}, {"Num Lock", {numLock}}, {"Caps Lock", {capsLock}}};
    for (const auto& state : lockStates) {
        SCOPED_TRACE(state.name);
        for (const xcb_keysym_t lock : state.locks)
            other->tapKey(lock);
        for (const VantorellHotkey hotkey : allCases<VantorellHotkey>()) {
            SCOPED_TRACE(displayShortcut(hotkey).toStdString());
            other->tapKey(static_cast<xcb_keysym_t>(keyCode(hotkey)), {controlL, shiftL});
            EXPECT_EQ(takeReceived(), std::vector<VantorellHotkey>{hotkey});
        }
        for (const xcb_keysym_t lock : state.locks)
            other->tapKey(lock);
    }
}

TEST_F(GlobalHotkeyManagerOnXTest, NearbyCombinationsAreNotHotkeys) {
    registerRecording();
    other->tapKey('5', {controlL, shiftL});
    other->tapKey('6', {controlL});
    other->tapKey('6', {controlL, altL, shiftL});
    other->tapKey('6', {shiftL});
    EXPECT_TRUE(takeReceived().empty());
}

TEST_F(GlobalHotkeyManagerOnXTest, ACombinationHeldElsewhereLeavesTheOtherFourWorking) {
    ASSERT_TRUE(other->grabKey('7', ctrlShift));
    registerRecording();
    EXPECT_FALSE(manager->registeredHotkeys().contains(VantorellHotkey::captureWindow));
    EXPECT_EQ(manager->registeredHotkeys().size(), 4);

    for (const xcb_keysym_t key : {'6', '7', '8', '9', '0'})
        other->tapKey(key, {controlL, shiftL});
    EXPECT_EQ(takeReceived(),
              (std::vector<VantorellHotkey>{VantorellHotkey::captureArea, VantorellHotkey::captureFullScreen,
                                            VantorellHotkey::captureOCR, VantorellHotkey::toggleRecord}));
}

TEST_F(GlobalHotkeyManagerOnXTest, AfterUnregisteringAnotherClientCanTakeAllFive) {
    registerRecording();
    registerRecording();
    ASSERT_FALSE(other->grabKey('6', ctrlShift));

    manager->unregisterAll();
    for (const xcb_keysym_t key : {'6', '7', '8', '9', '0'}) {
        SCOPED_TRACE(static_cast<char>(key));
        for (const std::uint16_t lock :
             {std::uint16_t(0), std::uint16_t(XCB_MOD_MASK_LOCK), std::uint16_t(XCB_MOD_MASK_2)})
            EXPECT_TRUE(other->grabKey(key, ctrlShift | lock));
    }
    other->tapKey('6', {controlL, shiftL});
    EXPECT_TRUE(takeReceived().empty());
}

} // namespace
} // namespace vantorell
