#include "Platform/X11/X11HotkeyGrabber.h"

#include "Platform/FrameStream.h"

#include "ScopedVariable.h"
#include "SharedXvfbTest.h"
#include "X11TestInput.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace vantorell::platform {
namespace {

using testing::X11TestInput;
using testing::XvfbServer;

constexpr xcb_keysym_t keysymShiftL = 0xffe1;
constexpr xcb_keysym_t keysymControlL = 0xffe3;
constexpr xcb_keysym_t keysymAltL = 0xffe9;
constexpr xcb_keysym_t keysymSuperL = 0xffeb;
constexpr xcb_keysym_t keysymCapsLock = 0xffe5;
constexpr xcb_keysym_t keysymNumLock = 0xff7f;
constexpr xcb_keysym_t keysymF5 = 0xffc2;

constexpr std::uint16_t ctrlShift = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;
// Caps Lock, Num Lock (Mod2 in the server's keymap) and both.
constexpr std::uint16_t lockStates[] = {XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                        XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

class X11HotkeyGrabberTest : public testing::SharedXvfbTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(server->isRunning()) << server->error().toStdString();
        grabber = std::make_unique<X11HotkeyGrabber>(server->displayName().toLocal8Bit());
        ASSERT_TRUE(grabber->isConnected());
        other = std::make_unique<X11TestInput>(server->displayName());
        ASSERT_TRUE(other->isConnected());
        grabber->onPressed = [this](int id) { pressed.push_back(id); };
    }

    // Lets the grabber handle what the other client typed.
    std::vector<int> takePressed() {
        grabber->processPendingEvents();
        return std::exchange(pressed, {});
    }

    std::unique_ptr<X11HotkeyGrabber> grabber;
    std::unique_ptr<X11TestInput> other;
    std::vector<int> pressed;
};

TEST_F(X11HotkeyGrabberTest, ReportsEachPressOfATakenCombinationOnce) {
    struct Case {
        const char* name;
        QKeyCombination combination;
        std::vector<xcb_keysym_t> modifiers;
        xcb_keysym_t key;
    };
    const Case cases[] = {
        {"Ctrl+Shift+6",
         QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_6),
         {keysymControlL, keysymShiftL},
         '6'},
        {"Alt+F5", QKeyCombination(Qt::AltModifier, Qt::Key_F5), {keysymAltL}, keysymF5},
        {"Meta+A, typed as the lower-case key",
         QKeyCombination(Qt::MetaModifier, Qt::Key_A),
         {keysymSuperL},
         'a'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(grabber->grab(7, c.combination));
        other->tapKey(c.key, c.modifiers);
        other->tapKey(c.key, c.modifiers);
        EXPECT_EQ(takePressed(), (std::vector<int>{7, 7}));
        grabber->ungrab(7);
    }
}

TEST_F(X11HotkeyGrabberTest, TellsWhenTheKeyWentDownNotWhenThePressWasHandled) {
    std::vector<std::optional<MediaTime>> moments;
    grabber->onPressed = [&](int) { moments.push_back(grabber->pressedAt); };
    ASSERT_TRUE(grabber->grab(7, QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_6)));
    const MediaTime typed = steadyClockMicroseconds();
    other->tapKey('6', {keysymControlL, keysymShiftL});
    // A busy app handles the press late.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const MediaTime handled = steadyClockMicroseconds();
    grabber->processPendingEvents();
    ASSERT_EQ(moments.size(), 1u);
    ASSERT_TRUE(moments[0]);
    // The server's milliseconds: within one of the typing, well before the handling.
    EXPECT_GE(*moments[0], typed - 1000);
    EXPECT_LT(*moments[0], handled - 200'000);
    EXPECT_EQ(grabber->pressedAt, std::nullopt);
}

TEST_F(X11HotkeyGrabberTest, LockKeysDoNotChangeTheCombination) {
    ASSERT_TRUE(grabber->grab(1, QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_6)));
    const struct {
        const char* name;
        std::vector<xcb_keysym_t> locks;
    } cases[] = {{"no lock", {}},
                 {"Num Lock", {keysymNumLock}},
                 {"Caps Lock", {keysymCapsLock}},
                 {"both", {keysymNumLock, keysymCapsLock}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const xcb_keysym_t lock : c.locks)
            other->tapKey(lock);
        other->tapKey('6', {keysymControlL, keysymShiftL});
        EXPECT_EQ(takePressed(), std::vector<int>{1});
        for (const xcb_keysym_t lock : c.locks)
            other->tapKey(lock);
    }
}

TEST_F(X11HotkeyGrabberTest, OtherModifiersOnTheSameKeyAreNotReported) {
    ASSERT_TRUE(grabber->grab(1, QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_6)));
    other->tapKey('6', {keysymControlL});
    other->tapKey('6', {keysymControlL, keysymAltL, keysymShiftL});
    other->tapKey('5', {keysymControlL, keysymShiftL});
    EXPECT_TRUE(takePressed().empty());
}

TEST_F(X11HotkeyGrabberTest, ARefusedCombinationLeavesNoLockVariantBehind) {
    ASSERT_TRUE(other->grabKey('7', ctrlShift));

    EXPECT_FALSE(grabber->grab(2, QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_7)));
    // The grabber's request for the plain variant failed; the lock variants it was granted must
    // have gone again.
    for (const std::uint16_t lock : lockStates) {
        SCOPED_TRACE(lock);
        EXPECT_TRUE(other->grabKey('7', ctrlShift | lock));
    }
    other->tapKey('7', {keysymControlL, keysymShiftL});
    EXPECT_TRUE(takePressed().empty());
}

TEST_F(X11HotkeyGrabberTest, UngrabGivesEveryVariantBackAtOnce) {
    const auto combination = QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_0);
    ASSERT_TRUE(grabber->grab(5, combination));
    EXPECT_FALSE(other->grabKey('0', ctrlShift | XCB_MOD_MASK_2));

    grabber->ungrab(5);
    EXPECT_TRUE(other->grabKey('0', ctrlShift));
    for (const std::uint16_t lock : lockStates) {
        SCOPED_TRACE(lock);
        EXPECT_TRUE(other->grabKey('0', ctrlShift | lock));
    }
    grabber->ungrab(5); // holding nothing: no effect
}

TEST_F(X11HotkeyGrabberTest, RefusesWhatItCannotTakeAndKeepsTheRest) {
    const auto ctrlShift6 = QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_6);
    ASSERT_TRUE(grabber->grab(1, ctrlShift6));
    EXPECT_FALSE(grabber->grab(2, ctrlShift6)) << "already held under another id";
    EXPECT_FALSE(grabber->grab(3, QKeyCombination(Qt::ControlModifier, Qt::Key_MediaPlay)));
    EXPECT_FALSE(grabber->grab(4, QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_6)));

    other->tapKey('6', {keysymControlL, keysymShiftL});
    EXPECT_EQ(takePressed(), std::vector<int>{1});

    ASSERT_TRUE(grabber->grab(1, QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_8)));
    EXPECT_TRUE(other->grabKey('6', ctrlShift)) << "a new grab replaces the old";
}

// The server's keyboard repeat runs on its own clock and XTest's keyboard does not repeat, so the
// repeats are fed to the filter in the two forms the server sends them.
TEST(X11HotkeyGrabberRepeatTest, AHeldKeyCountsAsOnePress) {
    using Filter = X11HotkeyGrabber::RepeatFilter;
    struct Event {
        bool press;
        std::uint8_t key;
        std::uint32_t time;
    };
    const struct {
        const char* name;
        bool detectable;
        std::vector<Event> events;
        std::vector<bool> newPresses; // one per press, in order
    } cases[] = {
        {"repeats as bare presses",
         true,
         {{true, 15, 1}, {true, 15, 600}, {true, 15, 640}, {false, 15, 650}, {true, 15, 900}},
         {true, false, false, true}},
        {"repeats as a release and a press at one time",
         false,
         {{true, 15, 1},
          {false, 15, 600},
          {true, 15, 600},
          {false, 15, 640},
          {true, 15, 640},
          {false, 15, 700},
          {true, 15, 900}},
         {true, false, false, true}},
        {"two real presses within one millisecond",
         true,
         {{true, 15, 1}, {false, 15, 1}, {true, 15, 1}},
         {true, true}},
        {"a key whose release went elsewhere once the grab ended",
         true,
         {{true, 15, 1}, {true, 16, 2}, {false, 15, 3}, {true, 16, 10}},
         {true, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Filter filter(c.detectable);
        std::vector<bool> newPresses;
        for (const Event& event : c.events) {
            if (event.press)
                newPresses.push_back(filter.press(event.key, event.time));
            else
                filter.release(event.key, event.time);
        }
        EXPECT_EQ(newPresses, c.newPresses);
    }

    Filter filter(true);
    EXPECT_TRUE(filter.press(15, 1));
    filter.forget(15);
    EXPECT_TRUE(filter.press(15, 2)) << "a forgotten key counts as up";
}

TEST(X11HotkeyGrabberWithoutServerTest, RefusesEverythingWithoutADisplay) {
    const testing::ScopedVariable noDisplay("DISPLAY", std::nullopt);
    for (const QByteArray& name : {QByteArray(), QByteArrayLiteral("/nonexistent/socket:0")}) {
        SCOPED_TRACE(name.toStdString());
        X11HotkeyGrabber grabber(name);
        EXPECT_FALSE(grabber.isConnected());
        EXPECT_FALSE(grabber.grab(1, QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_6)));
        grabber.ungrab(1);
        grabber.processPendingEvents();
    }
}

TEST(X11HotkeyGrabberWithoutServerTest, OutlivesItsServer) {
    auto server = std::make_unique<XvfbServer>();
    ASSERT_TRUE(server->isRunning()) << server->error().toStdString();
    X11HotkeyGrabber grabber(server->displayName().toLocal8Bit());
    ASSERT_TRUE(grabber.grab(1, QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_6)));

    server.reset();
    grabber.processPendingEvents();
    EXPECT_FALSE(grabber.isConnected());
    grabber.ungrab(1);
    EXPECT_FALSE(grabber.grab(2, QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_7)));
}

} // namespace
} // namespace vantorell::platform
