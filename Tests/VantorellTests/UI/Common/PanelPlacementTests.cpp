#include "Vantorell/UI/Common/PanelPlacement.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantorell {
namespace {

struct PlacementCase {
    const char* name;
    std::function<QRect(const QRect&)> place;
    QRect visible;
    QRect expected;
};

// Visible frames with an offset origin (a menu bar, a second screen to the left) and odd sizes,
// whose midpoints fall on half pixels.
TEST(PanelPlacementTest, PlacesEachPanelOnTheVisibleFrame) {
    const QRect plain(0, 0, 1280, 800);
    const QRect shifted(-1440, 25, 1440, 875);
    const QRect odd(1280, 30, 1919, 1047);
    const PlacementCase cases[] = {
        {"toast", PanelPlacement::toast, plain, QRect(470, 24, 340, 74)},
        {"toast shifted", PanelPlacement::toast, shifted, QRect(-890, 49, 340, 74)},
        {"toast odd", PanelPlacement::toast, odd, QRect(2070, 54, 340, 74)},
        {"countdown", PanelPlacement::countdown, plain, QRect(520, 312, 240, 176)},
        {"countdown shifted", PanelPlacement::countdown, shifted, QRect(-840, 375, 240, 176)},
        {"countdown odd", PanelPlacement::countdown, odd, QRect(2120, 466, 240, 176)},
        {"card", PanelPlacement::quickOverlayCard, plain, QRect(20, 524, 356, 256)},
        {"card shifted", PanelPlacement::quickOverlayCard, shifted, QRect(-1420, 624, 356, 256)},
        {"recording pill", PanelPlacement::recordingPill, plain, QRect(518, 14, 244, 42)},
        {"recording pill odd", PanelPlacement::recordingPill, odd, QRect(2118, 44, 244, 42)},
        {"scrolling pill", PanelPlacement::scrollingPill, plain, QRect(482, 16, 316, 48)},
        {"scrolling pill shifted", PanelPlacement::scrollingPill, shifted, QRect(-878, 41, 316, 48)},
        {"keystroke capsule", PanelPlacement::keystrokeCapsule, plain, QRect(500, 694, 280, 64)},
        {"keystroke capsule odd", PanelPlacement::keystrokeCapsule, odd, QRect(2100, 971, 280, 64)},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.place(c.visible), c.expected);
    }
}

TEST(PanelPlacementTest, CentresTheRippleOnTheClick) {
    EXPECT_EQ(PanelPlacement::clickRipple(QPoint(100, 40)), QRect(66, 6, 68, 68));
    EXPECT_EQ(PanelPlacement::clickRipple(QPoint(-5, 0)), QRect(-39, -34, 68, 68));
}

} // namespace
} // namespace vantorell
