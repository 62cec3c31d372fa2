// A click on the recording pill, made with real pointer events on a private X server, stops the
// recording without bringing the application forward. Qt's platform is fixed at start-up, so the
// test runs on in a child copy of the test program.
#include "Vantorell/UI/RecordingPill/RecordingPillController.h"

#include "App/TestScreenRecorder.h"
#include "ChildTestRun.h"
#include "EventLoopWait.h"
#include "UI/UiTestSupport.h"
#include "Vantorell/UI/Common/FloatingPanel.h"
#include "Vantorell/UI/RecordingPill/RecordingPillView.h"
#include "X11TestInput.h"

#include <QGuiApplication>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vantorell {
namespace {

TEST(RecordingPillX11Test, ClickingStopRunsItOnceAndTakesNoFocus) {
    if (!testing::continuesOnXvfb())
        return;
    testing::X11TestInput pointer(qEnvironmentVariable("DISPLAY"));
    ASSERT_TRUE(pointer.isConnected());
    testing::TestScreenRecorder recorder;
    recorder.set(true);
    int stops = 0;
    RecordingPillController pill{{}, testing::loadedWindowSystem()};
    pill.show(recorder, [&] { ++stops; });
    ASSERT_NE(pill.panel(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pill.panel()));
    const std::uint32_t focusBefore = pointer.focusedWindow();

    RecordingStopButton* stop = pill.view()->stopButton();
    pointer.click(1, stop->mapToGlobal(stop->rect().center()));
    ASSERT_TRUE(testing::waitUntil([&] { return stops > 0; }));
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(QGuiApplication::focusWindow(), nullptr);
    EXPECT_EQ(pointer.focusedWindow(), focusBefore);
    EXPECT_NE(pointer.focusedWindow(), std::uint32_t(pill.panel()->winId()));
    EXPECT_TRUE(pill.panel()->isVisible());
    pill.hide();
}

} // namespace
} // namespace vantorell
