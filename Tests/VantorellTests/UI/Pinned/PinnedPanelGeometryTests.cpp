#include "Vantorell/UI/Pinned/PinnedPanelGeometry.h"

#include <gtest/gtest.h>

#include <ostream>

namespace vantorell {
namespace {

TEST(PinnedPanelGeometryTest, PanelsFitTheImageInPointsWithinTheScreenAndCascade) {
    const QRect laptop(0, 0, 1440, 875);
    const struct {
        const char* label;
        QSize image;
        QRect available;
        double scale;
        int open;
        QRect expected;
    } cases[] = {
        {"a single pixel gets the smallest panel", {1, 1}, laptop, 2.0, 0, {630, 378, 180, 120}},
        {"small on a double-density screen: its size in points",
         {400, 300},
         laptop,
         2.0,
         0,
         {620, 363, 200, 150}},
        {"small at scale 1: its pixel size", {400, 300}, laptop, 1.0, 0, {520, 288, 400, 300}},
        {"a scale below 1 counts as 1", {400, 300}, laptop, 0.5, 0, {520, 288, 400, 300}},
        {"tall and narrow: height limits, then the width floor",
         {600, 4000},
         laptop,
         2.0,
         0,
         {630, 197, 180, 481}},
        {"larger than the screen: 55 % of its height", {2880, 1800}, laptop, 2.0, 0, {335, 197, 770, 481}},
        {"centred in a screen that does not start at 0",
         {400, 300},
         QRect(1440, 25, 1920, 1055),
         1.0,
         0,
         {2200, 403, 400, 300}},
        {"each open pin moves the next 24 right and down", {400, 300}, laptop, 1.0, 2, {568, 336, 400, 300}},
        {"the sixth open pin is the last step", {400, 300}, laptop, 1.0, 5, {640, 408, 400, 300}},
        {"with six open the next is centred again", {400, 300}, laptop, 1.0, 6, {520, 288, 400, 300}},
        {"and the cascade goes on from there", {400, 300}, laptop, 1.0, 7, {544, 312, 400, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(pinnedPanelGeometry(c.image, c.available, c.scale, c.open), c.expected);
    }
}

TEST(PinnedPanelGeometryTest, ResizingKeepsTheRatioAndTheMinimum) {
    const struct {
        const char* label;
        QSize proposed;
        QSize previous;
        QSize ratio;
        QSize expected;
    } cases[] = {
        {"already at the ratio", {600, 400}, {300, 200}, {3, 2}, {600, 400}},
        {"the right edge dragged: the height follows", {450, 200}, {300, 200}, {3, 2}, {450, 300}},
        {"the bottom edge dragged: the width follows", {300, 300}, {300, 200}, {3, 2}, {450, 300}},
        {"shrunk by one edge", {300, 100}, {300, 200}, {3, 2}, {150, 100}},
        {"below the minimum: grown as a whole", {60, 40}, {300, 200}, {3, 2}, {140, 93}},
        {"a tall ratio reaches the minimum width first", {100, 200}, {180, 481}, {180, 481}, {140, 374}},
        {"a wide ratio reaches the minimum height first", {200, 20}, {770, 481}, {4, 1}, {360, 90}},
        {"the floored ratio of a tiny image, not the image's",
         {300, 300},
         {180, 120},
         {180, 120},
         {450, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(constrainToAspect(c.proposed, c.previous, c.ratio), c.expected);
    }
}

} // namespace
} // namespace vantorell
