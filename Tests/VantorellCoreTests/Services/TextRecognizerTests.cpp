#include "VantorellCore/Services/TextRecognizer.h"

#include "RecognitionFixtures.h"

#include <gtest/gtest.h>

using namespace vantorell;
using vantorell::testing::TestPicture;

TEST(TextRecognizerTests, BoxOfRangeUnitesTheCharactersItTouches) {
    RecognizedLine line{QStringLiteral("ab cd"),
                        QRectF(0, 0, 50, 10),
                        {{0, 1, QRectF(0, 0, 8, 10)},
                         {1, 2, QRectF(10, 1, 8, 9)},
                         {3, 4, QRectF(30, 0, 8, 12)},
                         {4, 5, QRectF(40, 2, 8, 8)}}};
    EXPECT_EQ(line.boxOfRange(0, 2), QRectF(0, 0, 18, 10));
    EXPECT_EQ(line.boxOfRange(1, 4), QRectF(10, 0, 28, 12));
    // Only the space: no character with a box, so the caller falls back to the line.
    EXPECT_EQ(line.boxOfRange(2, 3), std::nullopt);
    EXPECT_EQ(line.boxOfRange(5, 9), std::nullopt);
}

TEST(TextRecognizerTests, EnlargesOnlySmallText) {
    struct Case {
        const char* name;
        int pixelSize;
        int factor;
    };
    for (const Case& c :
         {Case{"menu-sized text", 13, 2}, Case{"heading", 28, 2}, Case{"poster text", 64, 1}}) {
        SCOPED_TRACE(c.name);
        TestPicture picture(QSize(900, 400));
        picture.drawText({QStringLiteral("Quick brown foxes"), QStringLiteral("jump over lazy dogs")},
                         QPointF(10, 10 + c.pixelSize), c.pixelSize);
        EXPECT_EQ(TextRecognizer::upscaleFactorFor(TextRecognizer::grayscaleForRecognition(picture.image())),
                  c.factor);
    }
    EXPECT_EQ(TextRecognizer::upscaleFactorFor(
                  TextRecognizer::grayscaleForRecognition(TestPicture(QSize(200, 100)).image())),
              1);
}

TEST(TextRecognizerTests, TransparentPartsReadAsWhite) {
    QImage image(4, 1, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixel(1, 0, qRgba(0, 0, 0, 255));
    const QImage gray = TextRecognizer::grayscaleForRecognition(image);
    ASSERT_EQ(gray.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(gray.constScanLine(0)[0], 255);
    EXPECT_EQ(gray.constScanLine(0)[1], 0);
}
