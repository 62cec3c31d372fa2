#include "VantorellCore/Models/ImageRect.h"

#include "Models/ModelPrinters.h"

#include <gtest/gtest.h>

namespace vantorell {
namespace {

TEST(ImageRectTest, SpanningTwoPointsInEitherOrder) {
    EXPECT_EQ(ImageRect(ImagePoint(10, 40), ImagePoint(30, 20)), ImageRect(10, 20, 20, 20));
    EXPECT_EQ(ImageRect(ImagePoint(30, 20), ImagePoint(10, 40)), ImageRect(10, 20, 20, 20));
    EXPECT_EQ(ImageRect(ImagePoint(7, 8), ImagePoint(7, 8)), ImageRect(7, 8, 0, 0));
}

TEST(ImageRectTest, NegativeSizesAreKeptUntilStandardized) {
    const ImageRect stored(10, 10, -4, 6);
    EXPECT_EQ(stored.width, -4);
    EXPECT_TRUE(stored.isEmpty());
    EXPECT_EQ(ImageRect(QRectF(10, 10, -4, 6)), ImageRect(6, 10, 4, 6));
    EXPECT_EQ(stored.standardized(), ImageRect(6, 10, 4, 6));
    EXPECT_EQ(stored.rectF(), QRectF(6, 10, 4, 6));
    // Same box, different stored values: not equal.
    EXPECT_NE(ImageRect(0, 0, -5, 5), ImageRect(-5, 0, 5, 5));
    EXPECT_EQ(ImageRect(30, 30, -10, -20).minY(), 10);
    EXPECT_EQ(ImageRect(30, 30, -10, -20).maxX(), 30);
}

TEST(ImageRectTest, EmptyAtHalfAPixelOrLess) {
    struct Case {
        ImageRect rect;
        bool empty;
    };
    const Case cases[] = {
        {{0, 0, 0.5, 10}, true}, {{0, 0, 10, 0.5}, true}, {{0, 0, 0.51, 1}, false},
        {{0, 0, 0, 0}, true},    {{0, 0, 5, -5}, true},   {{-3, -3, 1, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.rect));
        EXPECT_EQ(c.rect.isEmpty(), c.empty);
    }
}

TEST(ImageRectTest, ClampedToImageSize) {
    struct Case {
        ImageRect rect;
        QSizeF size;
        ImageRect expected;
    };
    const Case cases[] = {
        {{-20, 10, 50, 30}, {100, 100}, {0, 10, 30, 30}},
        {{90, 90, 50, 50}, {100, 100}, {90, 90, 10, 10}},
        {{150, 10, 20, 20}, {100, 100}, {100, 10, 0, 20}},
        {{10, -50, 20, 20}, {100, 100}, {10, 0, 20, 0}},
        {{30, 30, -10, -10}, {100, 100}, {20, 20, 10, 10}},
        {{10, 10, 20, 20}, {0, 100}, {0, 0, 0, 0}},
        {{10, 10, 20, 20}, {100, -1}, {0, 0, 0, 0}},
        {{-1000, -1000, 5000, 5000}, {100, 50}, {0, 0, 100, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.rect));
        const ImageRect result = c.rect.clamped(c.size);
        EXPECT_EQ(result, c.expected);
        EXPECT_GE(result.width, 0);
        EXPECT_GE(result.height, 0);
    }
}

TEST(ImageRectTest, TranslationCutsAtTheEdgeAndDoesNotRestore) {
    const QSizeF image(100, 100);
    const ImageRect moved = ImageRect(80, 10, 20, 20).translated(10, 0, image);
    EXPECT_EQ(moved, ImageRect(90, 10, 10, 20));
    EXPECT_EQ(moved.translated(-10, 0, image), ImageRect(80, 10, 10, 20));
    EXPECT_EQ(ImageRect(20, 20, 10, 10).translated(5, -5, image), ImageRect(25, 15, 10, 10));
}

TEST(ImagePointTest, ConvertsToAndFromQtPoints) {
    const ImagePoint point(QPointF(-1.5, 2.25));
    EXPECT_EQ(point, ImagePoint(-1.5, 2.25));
    EXPECT_EQ(point.pointF(), QPointF(-1.5, 2.25));
    EXPECT_NE(ImagePoint(1, 2), ImagePoint(2, 1));
}

} // namespace
} // namespace vantorell
