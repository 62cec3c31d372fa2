#include "Vantorell/UI/Annotator/CanvasLayout.h"
#include "VantorellCore/Engine/AnnotationEditorEngine.h"
#include "VantorellCore/Rendering/AnnotationRenderer.h"

#include <gtest/gtest.h>

namespace vantorell {
namespace {

void expectPoint(const QPointF& actual, const QPointF& expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
}

TEST(CanvasLayoutTest, FitsTheCompositeCentredWithoutEnlargingIt) {
    struct Case {
        QSizeF area;
        QSize image;
        double scale;
        QRectF displayRect;
    };
    const Case cases[] = {
        {{1200, 700}, {800, 600}, 1, {200, 50, 800, 600}},
        {{400, 600}, {800, 600}, 0.5, {0, 150, 400, 300}},
        {{800, 600}, {1600, 2400}, 0.25, {200, 0, 400, 600}},
        // An empty picture counts as one pixel.
        {{100, 100}, {0, 0}, 1, {49.5, 49.5, 1, 1}},
    };
    const AnnotationEditorEngine engine(QSizeF(800, 600));
    for (const Case& test : cases) {
        SCOPED_TRACE(::testing::Message() << test.area.width() << "x" << test.area.height());
        const CanvasLayout layout = CanvasLayout::fit(test.area, test.image, engine);
        EXPECT_DOUBLE_EQ(layout.scale, test.scale);
        EXPECT_EQ(layout.displayRect, test.displayRect);
        EXPECT_EQ(layout.cropOffset, QPointF(0, 0));
        EXPECT_EQ(layout.beautifierPadding, 0);
    }
}

TEST(CanvasLayoutTest, MapsThroughTheCropAndBackdropAsTheRendererDrawsThem) {
    struct Case {
        ImageRect crop;
        double padding;
        QPointF expectedOffset;
        double expectedPadding;
    };
    const Case cases[] = {
        {{100, 80, 400, 300}, 48, {100, 80}, 48},
        // The renderer cuts from whole pixels and pads by whole pixels.
        {{100.7, 80.2, 400, 300}, 47.5, {100, 80}, 48},
        {{10.5, 0.4, 300, 200}, 12.4, {10, 0}, 12},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(::testing::Message()
                     << test.crop.x << "," << test.crop.y << " padding " << test.padding);
        AnnotationEditorEngine engine(QSizeF(800, 600));
        engine.setCropRect(test.crop);
        BeautifierConfig backdrop = BeautifierConfig::disabled();
        backdrop.isEnabled = true;
        backdrop.padding = test.padding;
        engine.updateBeautifier(backdrop);
        // The composite as the renderer makes it.
        const QImage base(800, 600, QImage::Format_ARGB32_Premultiplied);
        const QSize composite = AnnotationRenderer().render(base, engine.current()).size();

        const CanvasLayout layout = CanvasLayout::fit(QSizeF(1400, 900), composite, engine);
        ASSERT_DOUBLE_EQ(layout.scale, 1);
        EXPECT_EQ(layout.cropOffset, test.expectedOffset);
        EXPECT_EQ(layout.beautifierPadding, test.expectedPadding);
        // The corner of the composite lies in the backdrop, up and left of the crop.
        const ImagePoint corner = layout.viewToImage(layout.displayRect.topLeft());
        EXPECT_DOUBLE_EQ(corner.x, test.expectedOffset.x() - test.expectedPadding);
        EXPECT_DOUBLE_EQ(corner.y, test.expectedOffset.y() - test.expectedPadding);
        // The crop's first pixel is drawn `padding` inside that corner.
        expectPoint(layout.imageToView(ImagePoint(test.expectedOffset.x(), test.expectedOffset.y())),
                    layout.displayRect.topLeft() + QPointF(test.expectedPadding, test.expectedPadding));
    }
}

TEST(CanvasLayoutTest, TheMappingsAreEachOthersInverse) {
    AnnotationEditorEngine engine(QSizeF(800, 600));
    engine.setCropRect(ImageRect(100, 80, 400, 300));
    BeautifierConfig backdrop = BeautifierConfig::disabled();
    backdrop.isEnabled = true;
    engine.updateBeautifier(backdrop);
    const CanvasLayout layout = CanvasLayout::fit(QSizeF(300, 200), QSize(496, 396), engine);
    ASSERT_LT(layout.scale, 1);
    // From the top-left corner the first way is (52, 32) at any scale.
    const ImagePoint corner = layout.viewToImage(layout.displayRect.topLeft());
    EXPECT_NEAR(corner.x, 52, 1e-9);
    EXPECT_NEAR(corner.y, 32, 1e-9);
    for (const QPointF point : {QPointF(0, 0), QPointF(17.25, 120.5), QPointF(-30, 400)}) {
        expectPoint(layout.imageToView(layout.viewToImage(point)), point);
    }
    const QRectF rect = layout.imageRectToView(ImageRect(100, 80, 40, 20));
    expectPoint(rect.topLeft(), layout.imageToView(ImagePoint(100, 80)));
    EXPECT_NEAR(rect.width(), 40 * layout.scale, 1e-9);
    EXPECT_NEAR(rect.height(), 20 * layout.scale, 1e-9);
}

TEST(CanvasLayoutTest, TheLoupeSitsUpRightOfThePointerAndFlipsNearTheEdges) {
    const QSizeF container(600, 400);
    EXPECT_EQ(loupePosition(QPointF(100, 200), container), QPointF(174, 128));
    EXPECT_EQ(loupePosition(QPointF(550, 200), container), QPointF(476, 128));
    EXPECT_EQ(loupePosition(QPointF(100, 100), container), QPointF(174, 184));
    EXPECT_EQ(loupePosition(QPointF(530, 140), container), QPointF(456, 224));
    EXPECT_EQ(loupePosition(QPointF(20, 120), QSizeF(90, 150)), QPointF(74, 78));
}

} // namespace
} // namespace vantorell
