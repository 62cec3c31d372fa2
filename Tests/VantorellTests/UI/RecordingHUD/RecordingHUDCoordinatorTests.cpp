#include "Vantorell/UI/RecordingHUD/RecordingHUDCoordinator.h"

#include "Vantorell/UI/Common/FloatingPanel.h"
#include "Vantorell/UI/Common/PanelPlacement.h"
#include "Vantorell/UI/RecordingHUD/ClickRippleRingView.h"
#include "Vantorell/UI/RecordingHUD/KeystrokeHUDView.h"

#include "ChildTestRun.h"
#include "EventLoopWait.h"
#include "Keysyms.h"
#include "ManualScheduler.h"
#include "TestInputMonitor.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

using namespace std::chrono_literals;
using platform::GlobalKeyPress;

using namespace testing::keysyms;

GlobalKeyPress key(std::uint32_t keysym, Qt::KeyboardModifiers modifiers, const QString& text) {
    return GlobalKeyPress{keysym, 0, modifiers, text};
}

TEST(RecordingHUDKeyFormatTest, ShowsModifiersInTheLinuxFormBeforeTheKey) {
    const struct {
        const char* what;
        GlobalKeyPress press;
        const char* shown;
    } cases[] = {
        {"Ctrl+C", key(letterC, Qt::ControlModifier, "c"), "Ctrl+C"},
        {"Ctrl+Shift+A (the shifted level)", key(letterA, Qt::ControlModifier | Qt::ShiftModifier, "A"),
         "Ctrl+Shift+A"},
        {"all four in their order",
         key(letterA, Qt::MetaModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier, "A"),
         "Ctrl+Alt+Shift+Super+A"},
        {"Ctrl+Alt+Return", key(returnKey, Qt::ControlModifier | Qt::AltModifier, ""), "Ctrl+Alt+\u21a9"},
        {"space", key(spaceKey, {}, " "), "Space"},
        {"tab", key(tabKey, {}, ""), "\u21e5"},
        {"Shift+Tab", key(0xfe20, Qt::ShiftModifier, ""), "Shift+\u21e5"},
        {"backspace", key(0xff08, {}, ""), "\u232b"},
        {"escape", key(0xff1b, {}, ""), "Esc"},
        {"arrows", key(0xff51, {}, ""), "\u2190"},
        {"right", key(0xff53, {}, ""), "\u2192"},
        {"down", key(0xff54, {}, ""), "\u2193"},
        {"up", key(0xff52, {}, ""), "\u2191"},
        {"a letter alone, upper-cased", key(letterA, {}, "a"), "A"},
        {"Shift+1 shows its level", key(0x31, Qt::ShiftModifier, "!"), "Shift+!"},
        {"a modifier alone", key(controlL, Qt::ControlModifier, ""), ""},
        {"Shift alone", key(shiftL, Qt::ShiftModifier, ""), ""},
        {"Caps Lock types nothing", key(capsLock, {}, ""), ""},
        {"a key that types nothing", key(f1Key, Qt::ControlModifier, ""), ""},
        {"white space only, with modifiers", key(0xa0, Qt::ControlModifier, "\u00a0"), ""},
        {"a non-Latin letter", key(0x010003b1, {}, "\u03b1"), "\u0391"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RecordingHUDCoordinator::formatKeyEvent(c.press), QString::fromUtf8(c.shown));
    }
}

class RecordingHUDTest : public ::testing::Test {
protected:
    void TearDown() override {
        hud.stop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QScreen* screen = QGuiApplication::primaryScreen();
    testing::ManualScheduler scheduler;
    testing::TestInputMonitor input;
    RecordingHUDCoordinator hud{&input, scheduler};
};

TEST_F(RecordingHUDTest, AKeyShowsUntil1_35sAfterTheLastPressAndASecondKeySwapsTheTextAtOnce) {
    hud.start(false, true, screen);
    ASSERT_NE(hud.keystrokePanel(), nullptr);
    EXPECT_FALSE(hud.keystrokeState().isVisible());

    input.pressKey(letterC, Qt::ControlModifier);
    EXPECT_EQ(hud.keystrokeState().displayText(), QStringLiteral("Ctrl+C"));
    EXPECT_TRUE(hud.keystrokeState().isVisible());

    scheduler.advance(1000ms);
    input.pressKey(letterA);
    EXPECT_EQ(hud.keystrokeState().displayText(), QStringLiteral("A"));
    scheduler.advance(1349ms);
    EXPECT_TRUE(hud.keystrokeState().isVisible()) << "the first key's hide must have been cancelled";
    scheduler.advance(1ms);
    EXPECT_FALSE(hud.keystrokeState().isVisible());
    EXPECT_EQ(hud.keystrokeState().displayText(), QStringLiteral("A"))
        << "the text fades out with the capsule";

    // A modifier alone changes nothing.
    input.pressKey(shiftL, Qt::ShiftModifier);
    EXPECT_FALSE(hud.keystrokeState().isVisible());
}

TEST_F(RecordingHUDTest, TheCapsuleSitsNearTheBottomCentreOfWhatIsRecorded) {
    const QPoint origin = screen->geometry().topLeft();
    struct Case {
        const char* name;
        std::optional<QRect> area; // in the screen's own points
        QRect frame;               // global
    };
    const QRect visible = screen->availableGeometry();
    for (const Case& c : {
             Case{"whole screen", std::nullopt, PanelPlacement::keystrokeCapsule(visible)},
             // A 600 x 400 area: 42 points above its bottom, centred on it.
             Case{"area", QRect(100, 150, 600, 400), QRect(origin + QPoint(260, 444), QSize(280, 64))},
             // Too low to hold the capsule above its bottom edge: centred on the area.
             Case{"low area", QRect(300, 200, 400, 80), QRect(origin + QPoint(360, 208), QSize(280, 64))},
         }) {
        SCOPED_TRACE(c.name);
        hud.start(false, true, screen, c.area);
        ASSERT_NE(hud.keystrokePanel(), nullptr);
        EXPECT_EQ(hud.keystrokePanel()->geometry(), c.frame);
        hud.stop();
    }
}

TEST_F(RecordingHUDTest, AutoRepeatPostponesTheHide) {
    hud.start(false, true, screen);
    for (int repeat = 0; repeat < 5; ++repeat) {
        input.pressKey(letterA);
        scheduler.advance(500ms);
    }
    EXPECT_TRUE(hud.keystrokeState().isVisible());
    scheduler.advance(850ms);
    EXPECT_FALSE(hud.keystrokeState().isVisible());
}

TEST_F(RecordingHUDTest, StopMidFadeClearsEverythingAtOnceAndLateWorkDoesNothing) {
    hud.start(true, true, screen);
    input.pressKey(letterA);
    input.pressButton(Qt::LeftButton, QPoint(100, 100));
    input.pressButton(Qt::RightButton, QPoint(300, 200));
    scheduler.advance(1350ms);
    input.pressButton(Qt::LeftButton, QPoint(400, 400));
    ASSERT_EQ(hud.ripplePanels().size(), 1);

    hud.stop();
    EXPECT_EQ(hud.keystrokeState().displayText(), QString());
    EXPECT_FALSE(hud.keystrokeState().isVisible());
    EXPECT_EQ(hud.keystrokePanel(), nullptr);
    EXPECT_TRUE(hud.ripplePanels().isEmpty());
    EXPECT_FALSE(input.hasKeyMonitors());
    EXPECT_FALSE(input.hasButtonMonitors());

    scheduler.advance(2s);
    EXPECT_TRUE(hud.ripplePanels().isEmpty());
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    hud.stop();
}

TEST_F(RecordingHUDTest, RipplesAre68PointsCentredOnTheClickAndGoAfter0_45s) {
    hud.start(true, false, screen);
    input.pressButton(Qt::LeftButton, QPoint(200, 150));
    scheduler.advance(200ms);
    input.pressButton(Qt::RightButton, QPoint(5, 6));
    input.pressButton(Qt::MiddleButton, QPoint(50, 50));
    input.pressButton(Qt::BackButton, QPoint(50, 50));

    const QList<FloatingPanel*> panels = hud.ripplePanels();
    ASSERT_EQ(panels.size(), 2);
    int right = 0;
    for (FloatingPanel* panel : panels) {
        auto* ring = panel->findChild<ClickRippleRingView*>();
        ASSERT_NE(ring, nullptr);
        const QPoint click = ring->isRightClick() ? QPoint(5, 6) : QPoint(200, 150);
        right += ring->isRightClick();
        EXPECT_EQ(panel->geometry(), QRect(click - QPoint(34, 34), QSize(68, 68)));
        EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowTransparentForInput));
        EXPECT_TRUE(panel->isVisible());
        EXPECT_TRUE(ring->expanded());
    }
    EXPECT_EQ(right, 1);

    scheduler.advance(250ms);
    ASSERT_EQ(hud.ripplePanels().size(), 1) << "the first ripple is gone 0.45 s after its click";
    EXPECT_TRUE(hud.ripplePanels().front()->findChild<ClickRippleRingView*>()->isRightClick());
    scheduler.advance(200ms);
    EXPECT_TRUE(hud.ripplePanels().isEmpty());
}

TEST_F(RecordingHUDTest, StartingTwiceKeepsOneMonitorOfEachKindAndOneCapsule) {
    hud.start(true, true, screen);
    QPointer<FloatingPanel> first = hud.keystrokePanel();
    hud.start(true, true, screen);
    EXPECT_EQ(input.keyMonitorCount(), 1u);
    EXPECT_EQ(input.buttonMonitorCount(), 1u);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(hud.keystrokePanel(), nullptr);

    input.pressKey(letterA);
    EXPECT_EQ(hud.keystrokeState().displayText(), QStringLiteral("A"));
}

TEST_F(RecordingHUDTest, ClicksOnlyWatchNoKeysAndMakeNoCapsule) {
    hud.start(true, false, screen);
    EXPECT_EQ(input.buttonMonitorCount(), 1u);
    EXPECT_FALSE(input.hasKeyMonitors());
    EXPECT_EQ(hud.keystrokePanel(), nullptr);

    hud.start(false, true, screen);
    EXPECT_FALSE(input.hasButtonMonitors());
    EXPECT_EQ(input.keyMonitorCount(), 1u);
}

TEST_F(RecordingHUDTest, TheCapsuleSits42PointsAboveTheBottomOfTheRecordedScreenAndLetsClicksThrough) {
    hud.start(false, true, screen);
    FloatingPanel* panel = hud.keystrokePanel();
    ASSERT_NE(panel, nullptr);
    const QRect visible = screen->availableGeometry();
    EXPECT_EQ(panel->geometry().size(), QSize(280, 64));
    EXPECT_EQ(panel->geometry().bottom() + 1, visible.bottom() + 1 - 42);
    EXPECT_LE(std::abs(panel->geometry().center().x() - visible.center().x()), 1);
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(panel->isVisible());

    // Nothing is drawn until a key comes; then the capsule holds the text whole.
    KeystrokeHUDView* view = hud.keystrokeView();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->showsContent());
    input.pressKey(letterC, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    ASSERT_TRUE(testing::waitUntil([&] { return view->appearance() == 1.0; }));
    EXPECT_TRUE(view->showsContent());
    EXPECT_TRUE(QRectF(view->rect()).contains(view->capsuleRect()));
}

TEST_F(RecordingHUDTest, WithoutAnInputMonitorNothingIsWatchedOrShown) {
    RecordingHUDCoordinator blind(nullptr, scheduler);
    blind.start(true, true, screen);
    EXPECT_EQ(blind.keystrokePanel(), nullptr);
    blind.stop();
}

TEST_F(RecordingHUDTest, DestroyingTheCoordinatorRemovesItsMonitorsAndPanels) {
    QPointer<FloatingPanel> panel;
    {
        RecordingHUDCoordinator other(&input, scheduler);
        other.start(true, true, screen);
        panel = other.keystrokePanel();
        input.pressButton(Qt::LeftButton, QPoint(10, 10));
    }
    EXPECT_FALSE(input.hasKeyMonitors());
    EXPECT_FALSE(input.hasButtonMonitors());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(panel.isNull());
    scheduler.advance(1s); // the ripple's removal finds its coordinator gone
}

// Ripples go where the click was, on any screen; the capsule goes on the recorded screen.
TEST(RecordingHUDScreensTest, RipplesFollowTheClickAndTheCapsuleTheRecordedScreen) {
    using testing::offscreenScreen;
    if (!testing::continuesWithScreens({offscreenScreen(QStringLiteral("A"), 0, 0, 1280, 800, 1.0),
                                        offscreenScreen(QStringLiteral("B"), 1280, 0, 1920, 1080, 1.0)}))
        return;
    QScreen* second = nullptr;
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name() == QStringLiteral("B"))
            second = screen;
    ASSERT_NE(second, nullptr);
    testing::ManualScheduler scheduler;
    testing::TestInputMonitor input;
    RecordingHUDCoordinator hud(&input, scheduler);
    hud.start(true, true, second);
    ASSERT_NE(hud.keystrokePanel(), nullptr);
    EXPECT_EQ(hud.keystrokePanel()->geometry(),
              PanelPlacement::keystrokeCapsule(second->availableGeometry()));

    input.pressButton(Qt::LeftButton, QPoint(100, 700));
    input.pressButton(Qt::LeftButton, QPoint(2000, 900));
    QList<QRect> frames;
    for (FloatingPanel* panel : hud.ripplePanels())
        frames << panel->geometry();
    ASSERT_EQ(frames.size(), 2);
    EXPECT_TRUE(frames.contains(QRect(66, 666, 68, 68)));
    EXPECT_TRUE(frames.contains(QRect(1966, 866, 68, 68)));
    hud.stop();
}

} // namespace
} // namespace vantorell
