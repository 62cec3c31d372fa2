// Selections on a desktop of two monitors side by side, each 1920 x 1080, under openbox.
#include "EndToEnd/EndToEndSupport.h"

#include <gtest/gtest.h>

namespace vantorell {
namespace {

class MonitorsEndToEndTest : public testing::end_to_end::TwoMonitorsEndToEndTest<false> {
protected:
    // Presses the hotkey once and waits until both monitors are covered by an overlay panel of
    // their own.
    bool openOverlay(const char* digit = "6") {
        if (!waitForHotkeys())
            return false;
        pressHotkey(digit);
        return testing::end_to_end::pollUntil(
            [&] { return visibleWindowSizes().count(QSize(1920, 1080)) == 2; });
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
    xdotool({QStringLiteral("mousemove"), QStringLiteral("500"), QStringLiteral("500")});
    const QRect onThePicture(2350, 300, 500, 250);
    const QRect onTheLeft(100, 500, 1700, 500);
    // The desktop before the application shows anything, once the picture is drawn.
    QImage desktop;
    ASSERT_TRUE(testing::end_to_end::waitUntil([&] {
        desktop = screenshot();
        return !desktop.isNull() && qGray(desktop.pixel(onThePicture.topLeft())) > 150;
    })) << "the picture never showed";
    startApp();
    ASSERT_TRUE(openOverlay("7"));
    // The panels are mapped; their first paint follows, and may take a second or two on a loaded
    // machine, during which the desktop shows through undimmed.
    double right = 0.0;
    double left = 0.0;
    testing::end_to_end::waitUntil([&] {
        const QImage picker = screenshot();
        right = testing::end_to_end::shareDimmed(picker, desktop, onThePicture, 0.14);
        left = testing::end_to_end::shareDimmed(picker, desktop, onTheLeft, 0.14);
        return right > 0.95 && left > 0.95;
    });
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_GT(right, 0.95);
    EXPECT_GT(left, 0.95);
}

} // namespace
} // namespace vantorell
