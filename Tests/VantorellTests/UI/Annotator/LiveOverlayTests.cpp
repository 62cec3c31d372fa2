#include "AnnotatorTestSupport.h"
#include "UI/UiTestSupport.h"
#include "Vantorell/UI/Annotator/LiveOverlay.h"
#include "Vantorell/UI/Common/VantTheme.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantorell {
namespace {

using testing::AnnotatorHarness;

QColor gray(double level) {
    const int value = int(std::lround(255 * level));
    return QColor(value, value, value);
}

bool goldish(const QColor& colour) {
    return colour.green() - colour.blue() > 40 && colour.red() > colour.green();
}

// Gold pixels in the column of canvas x `x` between the canvas ys `top` and `bottom`.
int goldInColumn(const QImage& canvas, double x, double top, double bottom) {
    int count = 0;
    for (int y = int(top); y <= int(bottom); ++y)
        count += goldish(canvas.pixelColor(int(x), y));
    return count;
}

void press(const AnnotatorHarness& harness, ImagePoint from, ImagePoint to) {
    testing::sendMouse(harness.canvas(), QEvent::MouseButtonPress, harness.at(from), Qt::LeftButton,
                       Qt::LeftButton);
    testing::sendMouse(harness.canvas(), QEvent::MouseMove, harness.at(to), Qt::NoButton, Qt::LeftButton);
}

TEST(LiveOverlayTest, APendingCropDimsTheRestAndAGoldFrameSurroundsIt) {
    AnnotatorHarness harness;
    harness.engine().setSelectedTool(AnnotationTool::crop);
    testing::dragThrough(harness.canvas(), harness.at(ImagePoint(100, 100)),
                         {harness.at(ImagePoint(300, 200))});
    ASSERT_TRUE(harness.state().pendingCropRect);

    QImage shown = harness.canvas()->grab().toImage();
    EXPECT_TRUE(testing::pixelNear(shown, harness.at(ImagePoint(20.5, 20.5)), gray(0.68)));
    EXPECT_TRUE(testing::pixelNear(shown, harness.at(ImagePoint(200.5, 150.5)), Qt::white));
    EXPECT_TRUE(testing::pixelNear(shown, harness.at(ImagePoint(100, 150.5)), VantTheme::warmGold()));

    // A new crop drag over the pending one darkens what lies outside both twice.
    press(harness, ImagePoint(150, 50), ImagePoint(350, 250));
    shown = harness.canvas()->grab().toImage();
    EXPECT_TRUE(testing::pixelNear(shown, harness.at(ImagePoint(20.5, 20.5)), gray(0.68 * 0.68)));
    EXPECT_TRUE(testing::pixelNear(shown, harness.at(ImagePoint(120.5, 120.5)), gray(0.68)));

    // Only the crop tool shows it.
    testing::sendMouse(harness.canvas(), QEvent::MouseButtonRelease, harness.at(ImagePoint(350, 250)),
                       Qt::LeftButton, Qt::NoButton);
    harness.engine().setSelectedTool(AnnotationTool::arrow);
    shown = harness.canvas()->grab().toImage();
    EXPECT_TRUE(testing::pixelNear(shown, harness.at(ImagePoint(20.5, 20.5)), Qt::white));
}

TEST(LiveOverlayTest, TheSpotlightPreviewDimsAroundTheDraggedBox) {
    AnnotatorHarness harness;
    harness.engine().setSelectedTool(AnnotationTool::spotlight);
    press(harness, ImagePoint(100, 100), ImagePoint(300, 200));
    const QImage shown = harness.canvas()->grab().toImage();
    const double dim = 0.56;
    const QColor expected = QColor::fromRgbF(float(1 - dim + 0.08 * dim), float(1 - dim + 0.07 * dim),
                                             float(1 - dim + 0.055 * dim));
    EXPECT_TRUE(testing::pixelNear(shown, harness.at(ImagePoint(20.5, 20.5)), expected));
    EXPECT_TRUE(testing::pixelNear(shown, harness.at(ImagePoint(200.5, 150.5)), Qt::white));
    // Nothing is added before the release.
    EXPECT_TRUE(harness.engine().annotations().isEmpty());
}

TEST(LiveOverlayTest, TheSelectionOutlineShowsOnlyWithTheSelectToolAndFollowsAMove) {
    AnnotatorHarness harness;
    AnnotationEditorEngine& engine = harness.engine();
    const AnnotationItem box = *engine.addRectangle(ImageRect(100, 100, 80, 60));
    ASSERT_EQ(engine.selectedAnnotationID(), box.id);
    const ImageRect bounds = box.boundingRect();
    const auto goldAtLeftEdge = [&](double dx) {
        const QImage shown = harness.canvas()->grab().toImage();
        const QPointF top = harness.at(ImagePoint(bounds.x + dx, bounds.y + 6));
        const QPointF bottom = harness.at(ImagePoint(bounds.x + dx, bounds.y + bounds.height - 6));
        return goldInColumn(shown, top.x(), top.y(), bottom.y());
    };
    EXPECT_EQ(goldAtLeftEdge(0), 0);

    engine.setSelectedTool(AnnotationTool::select);
    EXPECT_GT(goldAtLeftEdge(0), 10);

    press(harness, ImagePoint(140, 130), ImagePoint(180, 130));
    EXPECT_EQ(harness.state().movingDelta, QSizeF(40, 0));
    EXPECT_GT(goldAtLeftEdge(40), 10);
    EXPECT_EQ(goldAtLeftEdge(0), 0);
}

TEST(LiveOverlayTest, TheRulerReadsWholeImagePixels) {
    struct Case {
        double dx;
        double dy;
        const char* label;
    };
    const Case cases[] = {
        {120, 35, "120 \u00d7 35 px  \u2022  125 px"},
        {0.5, 0, "1 \u00d7 0 px  \u2022  1 px"},
        {-30, -40, "30 \u00d7 40 px  \u2022  50 px"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(rulerLabelText(test.dx, test.dy), QString::fromUtf8(test.label));
}

TEST(LiveOverlayTest, TheArrowHeadGrowsWithTheLineAboveItsFloor) {
    struct Case {
        double lineWidth;
        double length;
    };
    for (const Case test : {Case{1.5, 12}, Case{10, 36}}) {
        SCOPED_TRACE(test.lineWidth);
        const QPointF tip(100, 50);
        const QPolygonF head = arrowHeadPolygon(QPointF(0, 50), tip, test.lineWidth);
        ASSERT_EQ(head.size(), 3);
        EXPECT_EQ(head[0], tip);
        EXPECT_NEAR(head[1].x(), 100 - test.length, 1e-9);
        EXPECT_NEAR(head[2].x(), 100 - test.length, 1e-9);
        EXPECT_NEAR(std::abs(head[2].y() - head[1].y()), 0.72 * test.length, 1e-9);
    }
}

} // namespace
} // namespace vantorell
