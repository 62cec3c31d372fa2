#include "Vantorell/UI/RecordingPill/RecordingPillController.h"

#include "App/TestScreenRecorder.h"
#include "ChildTestRun.h"
#include "Vantorell/UI/Common/FloatingPanel.h"
#include "Vantorell/UI/Common/PanelPlacement.h"
#include "Vantorell/UI/Common/PillPulseDot.h"
#include "Vantorell/UI/RecordingPill/RecordingPillView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantorell {
namespace {

TEST(RecordingPillTimeTest, ShowsWholeMinutesAndSecondsTruncated) {
    const struct {
        double seconds;
        const char* shown;
    } cases[] = {
        {0, "00:00"},
        {59.9, "00:59"},
        {75, "01:15"},
        {3600, "60:00"},
        {6000, "100:00"},
        {-3, "00:00"},
        {std::nan(""), "00:00"},
        {-std::numeric_limits<double>::infinity(), "00:00"},
        {std::numeric_limits<double>::infinity(), "16666666666:40"},
        {1e300, "16666666666:40"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(RecordingPillView::formattedTime(c.seconds), QString::fromLatin1(c.shown));
    }
}

class RecordingPillTest : public ::testing::Test {
protected:
    void TearDown() override {
        pill.hide();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    RecordingPillView* showPill() {
        pill.show(recorder, [this] { ++stops; });
        return pill.view();
    }

    testing::TestScreenRecorder recorder;
    RecordingPillController pill{[] { return QGuiApplication::primaryScreen(); }};
    int stops = 0;
};

TEST_F(RecordingPillTest, ShowsTheRecordersFormatTimeAndAudioSourcesAsTheyChange) {
    RecordingPillView* view = showPill();
    ASSERT_NE(view, nullptr);
    const struct {
        const char* what;
        RecordingOutputFormat format;
        bool systemAudio;
        bool microphone;
        const char* badge;
        QStringList symbols;
    } cases[] = {
        {"GIF", RecordingOutputFormat::gif, false, false, "GIF", {}},
        {"MP4 without audio", RecordingOutputFormat::mp4, false, false, "MP4", {}},
        {"microphone only", RecordingOutputFormat::mp4, false, true, "MP4", {QStringLiteral("mic.fill")}},
        {"system audio only",
         RecordingOutputFormat::mp4,
         true,
         false,
         "MP4",
         {QStringLiteral("speaker.wave.2.fill")}},
        {"both",
         RecordingOutputFormat::mp4,
         true,
         true,
         "MP4",
         {QStringLiteral("speaker.wave.2.fill"), QStringLiteral("mic.fill")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recorder.set(true, c.format);
        recorder.setAudio(c.systemAudio, c.microphone);
        EXPECT_EQ(view->badgeLabel()->text(), QString::fromLatin1(c.badge));
        EXPECT_EQ(view->audioSymbols(), c.symbols);
        EXPECT_EQ(view->audioGroup()->isVisibleTo(view), !c.symbols.isEmpty());
        // The pill grows and shrinks with its content and shows it whole.
        EXPECT_GE(pill.panel()->width(), view->sizeHint().width());
        EXPECT_GE(view->stopButton()->width(), view->stopButton()->sizeHint().width());
    }

    // Without audio icons, Stop follows the time 10 points on.
    recorder.setAudio(false, false);
    QCoreApplication::processEvents();
    pill.panel()->layout()->activate();
    view->layout()->activate();
    EXPECT_EQ(view->stopButton()->geometry().left() - view->timeLabel()->geometry().right() - 1, 10);

    recorder.setElapsed(75.4);
    EXPECT_EQ(view->timeLabel()->text(), QStringLiteral("01:15"));
    EXPECT_EQ(view->stopButton()->toolTip(), QStringLiteral("Stop Recording (Ctrl+Shift+0)"));
    EXPECT_EQ(view->stopButton()->text(), QStringLiteral("Stop"));
}

TEST_F(RecordingPillTest, SitsAtTheTopCentreAndAnotherShowReplacesIt) {
    RecordingPillView* view = showPill();
    ASSERT_NE(view, nullptr);
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = pill.panel()->geometry();
    EXPECT_EQ(frame.top(), visible.top() + 14);
    EXPECT_GE(frame.height(), 42);
    EXPECT_LE(std::abs(frame.center().x() - visible.center().x()), 1);
    EXPECT_TRUE(pill.panel()->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_FALSE(pill.panel()->windowFlags().testFlag(Qt::WindowTransparentForInput));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pill.panel()));
    EXPECT_TRUE(view->pulse());

    const std::optional<platform::WindowId> window = pill.panelWindowId();
    ASSERT_TRUE(window.has_value());
    EXPECT_GT(*window, 0u);

    QPointer<FloatingPanel> first = pill.panel();
    showPill();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    int pills = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        pills += widget->isVisible() && widget->findChild<RecordingPillView*>() != nullptr;
    EXPECT_EQ(pills, 1);

    pill.hide();
    EXPECT_FALSE(pill.panelWindowId().has_value());
    pill.hide();
}

TEST_F(RecordingPillTest, StopCallsBackOnceAndThePillStays) {
    RecordingPillView* view = showPill();
    ASSERT_NE(view, nullptr);
    view->stopButton()->click();
    EXPECT_EQ(stops, 1);
    EXPECT_NE(pill.panel(), nullptr);
    EXPECT_TRUE(pill.panel()->isVisible());
}

TEST(RecordingPillScreensTest, ASecondShowGoesOnTheScreenThatNowHasThePointer) {
    using testing::offscreenScreen;
    if (!testing::continuesWithScreens({offscreenScreen(QStringLiteral("A"), 0, 0, 1280, 800, 1.0),
                                        offscreenScreen(QStringLiteral("B"), 1280, 0, 1920, 1080, 1.0)}))
        return;
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    QScreen* pointer = screens.at(0);
    testing::TestScreenRecorder recorder;
    RecordingPillController pill([&] { return pointer; });
    pill.show(recorder, [] {});
    EXPECT_TRUE(pointer->geometry().contains(pill.panel()->geometry()));
    pointer = screens.at(1);
    pill.show(recorder, [] {});
    EXPECT_TRUE(pointer->geometry().contains(pill.panel()->geometry()));
    EXPECT_EQ(pill.panel()->geometry().top(), pointer->availableGeometry().top() + 14);
    pill.hide();
}

} // namespace
} // namespace vantorell
