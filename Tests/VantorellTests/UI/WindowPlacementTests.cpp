// Where the application's ordinary windows open: each fits the available area of its screen with
// its title bar, above the quick-capture bar's band, on the usual screen sizes.
#include "Vantorell/UI/AIAssistant/LocalVisionAIWindowController.h"
#include "Vantorell/UI/Annotator/AnnotatorWindowController.h"
#include "Vantorell/UI/Common/PanelPlacement.h"
#include "Vantorell/UI/Preferences/PreferencesView.h"
#include "Vantorell/UI/Preferences/PreferencesWindowController.h"
#include "Vantorell/UI/QuickCaptureBar/QuickCaptureBarController.h"
#include "Vantorell/UI/QuickGuide/QuickGuideView.h"
#include "Vantorell/UI/QuickGuide/QuickGuideWindowController.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantorell {
namespace {

constexpr int menuBar = 22;

TEST(WindowPlacementTest, EveryWindowFitsItsScreenWithItsTitleBarAndClearOfTheBar) {
    struct Screen {
        const char* name;
        QRect visible;
    };
    const Screen screens[] = {
        {"1280x720", {0, 0, 1280, 720}},
        {"1366x768", {0, 0, 1366, 768}},
        {"1920x1080", {0, 0, 1920, 1080}},
        {"1366x768 left of the first", {-1366, 0, 1366, 768}},
        {"1920x1080 below a top panel", {0, 27, 1920, 1053}},
    };
    struct Window {
        const char* name;
        std::function<QRect(const QRect&)> place;
        QSize preferred;
        QSize minimum;
    };
    const Window windows[] = {
        {"guide",
         [](const QRect& v) { return quickGuideWindowContent(v, menuBar); },
         {QuickGuideView::viewWidth, QuickGuideView::viewHeight + menuBar},
         {QuickGuideView::viewWidth, QuickGuideView::minimumViewHeight + menuBar}},
        {"preferences",
         [](const QRect& v) { return preferencesWindowContent(v, menuBar); },
         {PreferencesView::viewWidth, PreferencesView::viewHeight + menuBar},
         {PreferencesView::viewWidth, PreferencesView::minimumViewHeight + menuBar}},
        {"AI window",
         [](const QRect& v) { return aiWindowContent(v, menuBar); },
         {580, 580 + menuBar},
         {500, 480 + menuBar}},
        {"annotator", [](const QRect& v) { return annotatorContentRect(QRectF(v)).toRect(); }, {}, {}},
    };
    for (const Screen& screen : screens) {
        const QRect bar = quickCaptureBarFrame(screen.visible);
        const QRect room = screen.visible.adjusted(0, 0, 0, -PanelPlacement::quickCaptureBarBand);
        for (const Window& window : windows) {
            SCOPED_TRACE(::testing::Message() << screen.name << ", " << window.name);
            const QRect content = window.place(screen.visible);
            // The frame around the content, or, where the window manager takes the requested
            // position for the frame's corner, the frame from there.
            const QMargins& allowance = PanelPlacement::windowFrameAllowance;
            const QRect framedAround = content.marginsAdded(allowance);
            const QRect framedFromCorner(content.topLeft(), content.size().grownBy(allowance));
            for (const QRect& frame : {framedAround, framedFromCorner}) {
                EXPECT_TRUE(room.contains(frame))
                    << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
                EXPECT_FALSE(frame.intersects(bar));
            }
            if (window.preferred.isEmpty())
                continue;
            EXPECT_EQ(content.width(), window.preferred.width());
            EXPECT_GE(content.height(), window.minimum.height());
            // As tall as it would like where that fits, else as tall as the room allows.
            const int roomForContent = room.height() - 2 * allowance.top() - allowance.bottom();
            EXPECT_EQ(content.height(), std::min(window.preferred.height(), roomForContent));
            // Centred across.
            EXPECT_LE(std::abs((content.center().x() - screen.visible.center().x())), 1);
        }
    }
}

TEST(WindowPlacementTest, TheGuideSitsALittleAboveTheMiddleWhereItFits) {
    const struct {
        QRect visible;
        QRect expected;
    } cases[] = {
        {{0, 0, 1920, 1080}, {550, 75, 820, 740 + menuBar}},
        {{0, 0, 1366, 768}, {273, 32, 820, 568}},
        {{-1366, 0, 1366, 768}, {-1093, 32, 820, 568}},
        {{0, 0, 1280, 720}, {230, 32, 820, 520}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.visible.x() << "," << c.visible.width());
        EXPECT_EQ(quickGuideWindowContent(c.visible, menuBar), c.expected);
    }
}

// A window that cannot shrink enough keeps its title bar in the area all the same.
TEST(WindowPlacementTest, AWindowLargerThanTheAreaKeepsItsTopLeftInIt) {
    const QRect visible(100, 30, 700, 500);
    const QRect content = PanelPlacement::windowContent(visible, {900, 700}, {800, 600});
    EXPECT_EQ(content.size(), QSize(800, 600));
    EXPECT_EQ(content.topLeft(), QPoint(112, 62));
}

} // namespace
} // namespace vantorell
