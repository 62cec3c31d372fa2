#include "Platform/X11/X11InputMonitor.h"

#include "X11TestInput.h"
#include "XvfbServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vantorell::platform {
namespace {

constexpr std::uint32_t escapeKeysym = 0xff1b;
constexpr std::uint32_t letterAKeysym = 0x61;

// The server answers on its own socket; this only bounds how long a missing event is waited for.
bool processEventsUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class X11InputMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
        monitor = X11InputMonitor::connect(server.displayName());
        ASSERT_NE(monitor, nullptr);
        ASSERT_TRUE(input.isConnected());
    }

    testing::XvfbServer server;
    std::unique_ptr<X11InputMonitor> monitor;
    testing::X11TestInput input{server.displayName()};
};

TEST_F(X11InputMonitorTest, SeesKeysPressedInAnotherApplication) {
    input.createFocusedWindow();
    std::vector<std::uint32_t> keys;
    auto token =
        monitor->monitorKeyPresses([&](const GlobalKeyPress& press) { keys.push_back(press.keysym); });
    ASSERT_NE(token, nullptr);

    input.tapKey(escapeKeysym);
    input.tapKey(letterAKeysym);
    ASSERT_TRUE(processEventsUntil([&] { return keys.size() >= 2; }));
    EXPECT_EQ(keys, (std::vector<std::uint32_t>{escapeKeysym, letterAKeysym})); // presses only, in order
}

TEST_F(X11InputMonitorTest, GivesTheModifiersAndTheTextOfTheLevelTheShiftStateSelects) {
    constexpr std::uint32_t controlKeysym = 0xffe3, shiftKeysym = 0xffe1, digitOneKeysym = 0x31;
    input.createFocusedWindow();
    std::vector<GlobalKeyPress> keys;
    auto token = monitor->monitorKeyPresses([&](const GlobalKeyPress& press) {
        if (press.keysym == letterAKeysym || press.keysym == digitOneKeysym)
            keys.push_back(press);
    });

    input.tapKey(letterAKeysym, {controlKeysym});
    input.tapKey(digitOneKeysym, {shiftKeysym});
    input.tapKey(letterAKeysym);
    ASSERT_TRUE(processEventsUntil([&] { return keys.size() >= 3; }));
    EXPECT_EQ(keys[0].modifiers, Qt::ControlModifier);
    EXPECT_EQ(keys[0].text, QStringLiteral("a"));
    EXPECT_EQ(keys[1].modifiers, Qt::ShiftModifier);
    EXPECT_EQ(keys[1].text, QStringLiteral("!"));
    EXPECT_EQ(keys[1].keysym, digitOneKeysym);
    EXPECT_EQ(keys[2].modifiers, Qt::NoModifier);
    EXPECT_EQ(keys[2].text, QStringLiteral("a"));
}

// A recording's key display stops watching while the Stop shortcut's keys are still down; their
// releases are not seen, and the next watch must not show its keys with them.
TEST_F(X11InputMonitorTest, AModifierReleasedWhileNobodyWatchedIsNotHeldAtTheNextWatch) {
    constexpr std::uint32_t controlKeysym = 0xffe3, letterXKeysym = 0x78;
    input.createFocusedWindow();
    std::vector<GlobalKeyPress> keys;
    const auto record = [&](const GlobalKeyPress& press) { keys.push_back(press); };
    auto token = monitor->monitorKeyPresses(record);
    input.pressKey(controlKeysym);
    ASSERT_TRUE(processEventsUntil([&] { return !keys.empty(); }));
    token.reset();
    input.releaseKey(controlKeysym);

    keys.clear();
    token = monitor->monitorKeyPresses(record);
    input.tapKey(letterXKeysym);
    ASSERT_TRUE(processEventsUntil([&] { return !keys.empty(); }));
    EXPECT_EQ(keys[0].keysym, letterXKeysym);
    EXPECT_EQ(keys[0].modifiers, Qt::NoModifier);
    EXPECT_EQ(keys[0].text, QStringLiteral("x"));
}

TEST_F(X11InputMonitorTest, SeesClicksWithTheirPositionButNotWheelSteps) {
    std::vector<GlobalButtonPress> presses;
    auto token =
        monitor->monitorButtonPresses([&](const GlobalButtonPress& press) { presses.push_back(press); });

    input.click(4, QPoint(50, 60));
    input.click(5, QPoint(50, 60));
    input.click(3, QPoint(300, 200));
    ASSERT_TRUE(processEventsUntil([&] { return !presses.empty(); }));
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0].button, Qt::RightButton);
    EXPECT_EQ(presses[0].position, QPoint(300, 200));
}

TEST_F(X11InputMonitorTest, StopsWhenTheTokenGoesAndOutlivesNothing) {
    int escapes = 0;
    std::vector<std::uint32_t> sentinel;
    auto token = monitor->monitorKeyPresses([&](const GlobalKeyPress&) { ++escapes; });
    auto sentinelToken =
        monitor->monitorKeyPresses([&](const GlobalKeyPress& press) { sentinel.push_back(press.keysym); });
    token.reset();

    input.tapKey(escapeKeysym);
    ASSERT_TRUE(processEventsUntil([&] { return !sentinel.empty(); }));
    EXPECT_EQ(escapes, 0);

    // A token that outlives its monitor is dropped quietly.
    monitor.reset();
    sentinelToken.reset();
}

TEST_F(X11InputMonitorTest, IgnoresKeysWhileOneOfOurWindowsHasFocus) {
    std::vector<std::uint32_t> keys;
    int clicks = 0;
    auto keyToken =
        monitor->monitorKeyPresses([&](const GlobalKeyPress& press) { keys.push_back(press.keysym); });
    auto clickToken = monitor->monitorButtonPresses([&](const GlobalButtonPress&) { ++clicks; });

    QWindow ours;
    ours.setGeometry(600, 500, 100, 100);
    ours.show();
    ours.requestActivate();
    ASSERT_TRUE(processEventsUntil([] { return QGuiApplication::focusWindow() != nullptr; }));
    input.tapKey(escapeKeysym);
    // Events arrive in order: once the click is in, the key before it has been handled.
    input.click(1, QPoint(10, 10));
    ASSERT_TRUE(processEventsUntil([&] { return clicks == 1; }));
    EXPECT_TRUE(keys.empty());

    ours.destroy();
    ASSERT_TRUE(processEventsUntil([] { return QGuiApplication::focusWindow() == nullptr; }));
    input.tapKey(escapeKeysym);
    ASSERT_TRUE(processEventsUntil([&] { return !keys.empty(); }));
    EXPECT_EQ(keys, std::vector<std::uint32_t>{escapeKeysym});
}

TEST(X11InputMonitorConnectTest, GivesNothingForADisplayThatIsNotThere) {
    EXPECT_EQ(X11InputMonitor::connect(QStringLiteral(":4999")), nullptr);
}

} // namespace
} // namespace vantorell::platform
