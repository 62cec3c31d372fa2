#include "AnnotatorTestSupport.h"

#include <gtest/gtest.h>

#include <variant>

namespace vantorell {
namespace {

using testing::AnnotatorHarness;

// A 400 x 300 screenshot, its left half red, shown at scale 1.
QImage halfRed() {
    QImage image = testing::plainFixture();
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 200; ++x)
            image.setPixelColor(x, y, QColor(200, 30, 40));
    return image;
}

TEST(CanvasGestureTest, AClickAddsOnlyWithTheToolsThatNeedNoSpan) {
    const AnnotationTool spanTools[] = {
        AnnotationTool::arrow,     AnnotationTool::rectangle, AnnotationTool::roundedBox,
        AnnotationTool::spotlight, AnnotationTool::pixelate,  AnnotationTool::blur,
        AnnotationTool::ruler,     AnnotationTool::pen,       AnnotationTool::highlighter};
    for (const AnnotationTool tool : spanTools) {
        SCOPED_TRACE(rawValue(tool).toStdString());
        AnnotatorHarness harness;
        harness.engine().setSelectedTool(tool);
        testing::click(harness.canvas(), harness.at(ImagePoint(120, 80)));
        EXPECT_TRUE(harness.engine().annotations().isEmpty());
        EXPECT_FALSE(harness.engine().canUndo());
        EXPECT_FALSE(harness.state().dragStartImagePoint || harness.state().dragCurrentImagePoint);
        EXPECT_TRUE(harness.state().dragFreehandPoints.isEmpty());
    }

    AnnotatorHarness harness;
    harness.engine().setSelectedTool(AnnotationTool::stepBadge);
    testing::click(harness.canvas(), harness.at(ImagePoint(120, 80)));
    ASSERT_EQ(harness.engine().annotations().size(), 1);
    const auto* badge = std::get_if<AnnotationItem::StepBadge>(&harness.engine().annotations()[0].kind);
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->center, ImagePoint(120, 80));

    harness.engine().setSelectedTool(AnnotationTool::text);
    testing::click(harness.canvas(), harness.at(ImagePoint(60, 70)));
    EXPECT_EQ(harness.state().pendingTextOrigin, ImagePoint(60, 70));
    EXPECT_TRUE(harness.canvas()->textEditor()->isVisible());
}

TEST(CanvasGestureTest, ShapesAddWhatTheDragSpans) {
    AnnotatorHarness harness;
    AnnotationEditorEngine& engine = harness.engine();
    const QPointF from = harness.at(ImagePoint(40, 30));
    const QPointF to = harness.at(ImagePoint(140, 90));
    struct Case {
        AnnotationTool tool;
        std::size_t kind;
    };
    const Case cases[] = {
        {AnnotationTool::arrow, 0},     {AnnotationTool::rectangle, 1}, {AnnotationTool::roundedBox, 2},
        {AnnotationTool::spotlight, 8}, {AnnotationTool::pixelate, 7},  {AnnotationTool::blur, 7},
        {AnnotationTool::ruler, 9},     {AnnotationTool::pen, 4},       {AnnotationTool::highlighter, 5},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(rawValue(test.tool).toStdString());
        engine.setSelectedTool(test.tool);
        const qsizetype before = engine.annotations().size();
        testing::dragThrough(harness.canvas(), from, {(from + to) / 2, to});
        ASSERT_EQ(engine.annotations().size(), before + 1);
        const AnnotationItem& added = engine.annotations().last();
        EXPECT_EQ(added.kind.index(), test.kind);
        const ImageRect bounds = added.boundingRect();
        EXPECT_LE(bounds.x, 40);
        EXPECT_GE(bounds.x + bounds.width, 140);
        EXPECT_TRUE(harness.state().dragFreehandPoints.isEmpty());
    }
    const auto* spotlight = std::get_if<AnnotationItem::Spotlight>(&engine.annotations()[3].kind);
    ASSERT_NE(spotlight, nullptr);
    EXPECT_DOUBLE_EQ(spotlight->dimOpacity, 0.56);
    EXPECT_EQ(spotlight->rect, ImageRect(40, 30, 100, 60));
}

TEST(CanvasGestureTest, ThresholdsDecideWhetherADragCounts) {
    // Arrow: 4 pixels is enough, 3.9 is not.
    for (const double length : {3.9, 4.0}) {
        SCOPED_TRACE(length);
        AnnotatorHarness harness;
        testing::dragThrough(harness.canvas(), harness.at(ImagePoint(100, 100)),
                             {harness.at(ImagePoint(100 + length, 100))});
        EXPECT_EQ(harness.engine().annotations().size(), length >= 4 ? 1 : 0);
    }

    // Pen inside 1.5 pixels: one kept point, nothing added, the list emptied.
    {
        AnnotatorHarness harness;
        harness.engine().setSelectedTool(AnnotationTool::pen);
        const QPointF start = harness.at(ImagePoint(100, 100));
        testing::sendMouse(harness.canvas(), QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        for (const QPointF step : {QPointF(1, 0), QPointF(1, 1), QPointF(0, 1.4)})
            testing::sendMouse(harness.canvas(), QEvent::MouseMove, start + step, Qt::NoButton,
                               Qt::LeftButton);
        EXPECT_EQ(harness.state().dragFreehandPoints.size(), 1);
        testing::sendMouse(harness.canvas(), QEvent::MouseButtonRelease, start + QPointF(5, 5),
                           Qt::LeftButton, Qt::NoButton);
        EXPECT_TRUE(harness.engine().annotations().isEmpty());
        EXPECT_TRUE(harness.state().dragFreehandPoints.isEmpty());
    }

    // Crop: 11 x 200 keeps what was pending, 12 x 12 sets it, a drag off the image is clamped first.
    {
        AnnotatorHarness harness;
        harness.engine().setSelectedTool(AnnotationTool::crop);
        testing::dragThrough(harness.canvas(), harness.at(ImagePoint(10, 10)),
                             {harness.at(ImagePoint(21, 210))});
        EXPECT_FALSE(harness.state().pendingCropRect);
        testing::dragThrough(harness.canvas(), harness.at(ImagePoint(10, 10)),
                             {harness.at(ImagePoint(22, 22))});
        EXPECT_EQ(harness.state().pendingCropRect, ImageRect(10, 10, 12, 12));
        testing::dragThrough(harness.canvas(), harness.at(ImagePoint(50, 50)),
                             {harness.at(ImagePoint(61, 250))});
        EXPECT_EQ(harness.state().pendingCropRect, ImageRect(10, 10, 12, 12));
        testing::dragThrough(harness.canvas(), harness.at(ImagePoint(390, 290)),
                             {harness.at(ImagePoint(480, 340))});
        EXPECT_EQ(harness.state().pendingCropRect, ImageRect(10, 10, 12, 12));
        testing::dragThrough(harness.canvas(), harness.at(ImagePoint(300, 200)),
                             {harness.at(ImagePoint(480, 340))});
        EXPECT_EQ(harness.state().pendingCropRect, ImageRect(300, 200, 100, 100));
        harness.view->applyPendingCrop();
        EXPECT_EQ(harness.engine().cropRect(), ImageRect(300, 200, 100, 100));
        EXPECT_FALSE(harness.state().pendingCropRect);
    }
}

TEST(CanvasGestureTest, TheSelectToolPicksTheTopmostAndMovesPastTheDeadZone) {
    AnnotatorHarness harness;
    AnnotationEditorEngine& engine = harness.engine();
    const AnnotationItem lower = *engine.addRectangle(ImageRect(50, 50, 100, 100));
    const AnnotationItem upper = *engine.addRectangle(ImageRect(80, 80, 100, 100));
    engine.setSelectedTool(AnnotationTool::select);
    engine.setSelectedAnnotationID(std::nullopt);
    const int undoSteps = int(engine.undoStack().size());

    // A press without movement selects.
    testing::click(harness.canvas(), harness.at(ImagePoint(100, 100)));
    EXPECT_EQ(engine.selectedAnnotationID(), upper.id);
    EXPECT_EQ(int(engine.undoStack().size()), undoSteps);

    // 0.4 pixels on both axes moves nothing; 0.6 on one does.
    const QPointF press = harness.at(ImagePoint(100, 100));
    testing::dragThrough(harness.canvas(), press, {press + QPointF(0.4, 0.4)});
    EXPECT_EQ(int(engine.undoStack().size()), undoSteps);
    testing::dragThrough(harness.canvas(), press, {press + QPointF(0.3, 10), press + QPointF(0.6, 0)});
    EXPECT_EQ(int(engine.undoStack().size()), undoSteps + 1);
    EXPECT_NEAR(engine.annotations().last().boundingRect().x, upper.boundingRect().x + 0.6, 1e-9);
    EXPECT_EQ(engine.annotations().first(), lower);
    EXPECT_FALSE(harness.state().movingAnnotationID);
    EXPECT_EQ(harness.state().movingDelta, QSizeF(0, 0));

    // A miss clears the selection.
    testing::click(harness.canvas(), harness.at(ImagePoint(350, 280)));
    EXPECT_FALSE(engine.selectedAnnotationID());
}

TEST(CanvasGestureTest, TheEyedropperSamplesTheScreenshotUnderThePointer) {
    AnnotatorHarness harness(halfRed());
    AnnotationEditorEngine& engine = harness.engine();
    // Annotations do not change what is sampled.
    engine.addRectangle(ImageRect(0, 0, 400, 300), ColorRGBA::emerald(), 40);
    engine.setSelectedTool(AnnotationTool::eyedropper);

    testing::hoverAt(harness.canvas(), harness.at(ImagePoint(20.5, 20.5)));
    ASSERT_TRUE(harness.state().hoverLoupeSample);
    EXPECT_EQ(harness.state().hoverLoupeSample->radius, 5);
    EXPECT_EQ(harness.state().hoverLoupeSample->centerColor.hex, QStringLiteral("#C81E28"));
    EXPECT_TRUE(harness.canvas()->loupe()->isVisible());

    // Beside the screenshot: the point is kept, the loupe goes.
    const QPointF beside = harness.at(ImagePoint(-20, 150));
    ASSERT_GE(beside.x(), 0);
    testing::hoverAt(harness.canvas(), beside);
    EXPECT_EQ(harness.state().hoverViewPoint, beside);
    EXPECT_FALSE(harness.state().hoverLoupeSample);
    EXPECT_FALSE(harness.canvas()->loupe()->isVisible());
    testing::click(harness.canvas(), beside);
    EXPECT_TRUE(harness.record.colours.empty());

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(harness.canvas(), &leave);
    EXPECT_FALSE(harness.state().hoverViewPoint);
    EXPECT_FALSE(harness.state().hoverLoupeSample);

    testing::click(harness.canvas(), harness.at(ImagePoint(250.5, 10.5)));
    testing::click(harness.canvas(), harness.at(ImagePoint(30.5, 200.5)));
    ASSERT_EQ(harness.record.colours.size(), 2u);
    EXPECT_EQ(harness.record.colours[0].hex, QStringLiteral("#FFFFFF"));
    EXPECT_EQ(harness.record.colours[1].hex, QStringLiteral("#C81E28"));
    EXPECT_EQ(harness.record.colours[1].pixelX, 30);

    // Another tool's hover shows no loupe.
    engine.setSelectedTool(AnnotationTool::arrow);
    testing::hoverAt(harness.canvas(), harness.at(ImagePoint(20.5, 20.5)));
    EXPECT_FALSE(harness.state().hoverViewPoint);
}

} // namespace
} // namespace vantorell
