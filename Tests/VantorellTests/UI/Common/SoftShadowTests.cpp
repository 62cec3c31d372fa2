#include "Vantorell/UI/Common/SoftShadow.h"

#include "UI/UiTestSupport.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

QImage shadowOf(const QRectF& rect, double radius, double dy, double scale) {
    QImage image(QSize(200, 200) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QPainterPath shape;
    shape.addRoundedRect(rect, 12, 12);
    paintSoftShadow(painter, shape, QColor(0, 0, 0, 255), radius, 0, dy);
    return image;
}

int alphaAt(const QImage& image, double x, double y) {
    return image.pixelColor(QPointF(x * image.devicePixelRatio(), y * image.devicePixelRatio()).toPoint())
        .alpha();
}

// A shadow is solid under the middle of the shape, fades over about three deviations past the
// edge, is shifted by its offset, and looks the same at every scale.
TEST(SoftShadowTest, BlursAndOffsetsTheShape) {
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const QImage image = shadowOf(QRectF(50, 50, 100, 100), 14, 5, scale);
        EXPECT_EQ(alphaAt(image, 100, 100), 255);
        EXPECT_NEAR(alphaAt(image, 100, 155), 128, 12);               // the offset edge is half way
        EXPECT_GT(alphaAt(image, 100, 160), alphaAt(image, 100, 40)); // more below than above
        EXPECT_GT(alphaAt(image, 100, 160), 20);
        EXPECT_EQ(alphaAt(image, 100, 180), 0);
        EXPECT_EQ(alphaAt(image, 10, 10), 0);
    }
}

TEST(SoftShadowTest, CardFillAndOutline) {
    QImage image(120, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        CardStyle style;
        style.fill = QColor(250, 250, 250);
        style.stroke = QColor(200, 0, 0);
        style.strokeWidth = 2;
        paintCard(painter, QRectF(10, 10, 100, 60), style);
    }
    EXPECT_TRUE(testing::pixelNear(image, {60, 40}, QColor(250, 250, 250)));
    EXPECT_TRUE(testing::pixelNear(image, {60, 10}, QColor(200, 0, 0))); // the stroke straddles the edge
    EXPECT_TRUE(testing::pixelNear(image, {60, 9}, QColor(200, 0, 0)));
    EXPECT_TRUE(testing::pixelNear(image, {60, 3}, QColor(0, 0, 0, 0)));
}

} // namespace
} // namespace vantorell
