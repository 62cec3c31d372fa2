// Selections on a desktop of two monitors side by side, each 1920 x 1080, under openbox.
#include "EndToEnd/EndToEndSupport.h"

#include <gtest/gtest.h>

namespace vantorell {
namespace {

class MonitorsEndToEndTest : public testing::end_to_end::TwoMonitorsEndToEndTest<false> {
protected:
    // Presses the hotkey until both monitors are covered by an overlay panel of their own.
    bool openOverlay(const char* digit = "6") {
        for (int attempt = 0; attempt < 10; ++attempt) {
            pressHotkey(digit);
            if (testing::end_to_end::pollUntil(
                    [&] { return visibleWindowSizes().count(QSize(1920, 1080)) == 2; }, 3000))
                return true;
        }
        return false;
    }
};

// The panel where the drag began keeps the pointer when it crosses onto the other monitor; what is
// saved is the part of the drag on that panel's monitor, never its size carried over.
TEST_F(MonitorsEndToEndTest, ADragOntoTheOtherMonitorCapturesItsPartOnTheMonitorWhereItBegan) {
    startApp();
    const struct {
        const char* label;
        QPoint from;
        QPoint to;
        QSize captured;
    } cases[] = {
        {"left to right", {1800, 300}, {2300, 500}, {120, 200}},
        {"right to left", {2000, 600}, {1500, 900}, {80, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QStringList before = dragImages();
        ASSERT_TRUE(openOverlay());
        dragArea(c.from, c.to);
        EXPECT_EQ(cardImageAfter(before).size(), c.captured);
    }
    EXPECT_EQ(app.state(), QProcess::Running);
}

// No compositing manager runs: the picker shows each monitor's own picture of the screen under its
// dim, the right monitor's too.
TEST_F(MonitorsEndToEndTest, ThePickerShowsEachMonitorsPartOfTheDesktop) {
    run(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QStringLiteral("#c8d4e0")});
    startProgram(QStringLiteral("display"),
                 {QStringLiteral("-title"), QStringLiteral("right-picture"), QStringLiteral("-geometry"),
                  QStringLiteral("+2300+200"), QStringLiteral("-size"), QStringLiteral("600x400"),
                  QStringLiteral("gradient:white-gray35")});
    ASSERT_TRUE(waitForWindow(QStringLiteral("right-picture")));
    startApp();
    xdotool({QStringLiteral("mousemove"), QStringLiteral("500"), QStringLiteral("500")});
    QThread::msleep(500);
    const QImage desktop = screenshot();
    ASSERT_TRUE(openOverlay("7"));
    QThread::msleep(500);
    const QImage picker = screenshot();
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    const QRect onThePicture(2350, 300, 500, 250);
    ASSERT_GT(qGray(desktop.pixel(onThePicture.topLeft())), 150);
    EXPECT_GT(testing::end_to_end::shareDimmed(picker, desktop, onThePicture, 0.14), 0.95);
    EXPECT_GT(testing::end_to_end::shareDimmed(picker, desktop, QRect(100, 500, 1700, 500), 0.14), 0.95);
}

} // namespace
} // namespace vantorell
