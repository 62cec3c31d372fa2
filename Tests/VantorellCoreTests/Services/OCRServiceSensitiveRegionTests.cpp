#include "VantorellCore/Services/OCRService.h"

#include "RecognitionFixtures.h"

#include <gtest/gtest.h>

using namespace vantorell;
using vantorell::testing::intersectionOverUnion;
using vantorell::testing::TestPicture;
using vantorell::testing::valueOf;

namespace {

QRectF grown(const QRectF& box, double padding) {
    return box.adjusted(-padding, -padding, padding, padding);
}

} // namespace

TEST(OCRServiceSensitiveRegionTests, EachMatchCoversItsCharactersInLineOrder) {
    const QString line = QStringLiteral("Mail jane.doe@example.com or call 555-123-4567 today");
    TestPicture picture(QSize(560, 60));
    picture.drawText({line}, QPointF(14, 34), 15);
    const QRectF emailGlyphs = picture.glyphBox(0, line.indexOf(QLatin1Char('j')), 20);
    const QRectF phoneGlyphs = picture.glyphBox(0, line.indexOf(QLatin1String("555")), 12);

    for (double padding : {0.0, 4.0}) {
        SCOPED_TRACE(padding);
        const QList<DetectedSensitiveRegion> regions =
            valueOf(OCRService::detectSensitiveRegions(picture.image(), padding));
        ASSERT_EQ(regions.size(), 2);
        EXPECT_EQ(regions[0].category, SensitiveCategory::email);
        EXPECT_EQ(regions[0].matchedText, QStringLiteral("jane.doe@example.com"));
        EXPECT_GE(intersectionOverUnion(regions[0].rect.rectF(), grown(emailGlyphs, padding)), 0.5);
        EXPECT_EQ(regions[1].category, SensitiveCategory::phone);
        EXPECT_EQ(regions[1].matchedText, QStringLiteral("555-123-4567"));
        EXPECT_GE(intersectionOverUnion(regions[1].rect.rectF(), grown(phoneGlyphs, padding)), 0.5);
    }
}

TEST(OCRServiceSensitiveRegionTests, PaddingIsCutAtTheImageEdges) {
    const QString line = QStringLiteral("owner@example.com");
    TestPicture picture(QSize(1, 1));
    {
        // Measure first, then draw into a picture that ends right after the text.
        TestPicture probe(QSize(400, 60));
        probe.drawText({line}, QPointF(1, 14), 15);
        const QRectF glyphs = probe.glyphBox(0, 0, line.size());
        picture = TestPicture(QSize(int(glyphs.right()) + 2, int(glyphs.bottom()) + 2));
    }
    picture.drawText({line}, QPointF(1, 14), 15);
    const QSize size = picture.image().size();

    const QList<DetectedSensitiveRegion> regions =
        valueOf(OCRService::detectSensitiveRegions(picture.image(), 4));
    ASSERT_EQ(regions.size(), 1);
    const ImageRect& rect = regions[0].rect;
    EXPECT_EQ(rect.x, 0);
    EXPECT_EQ(rect.y, 0);
    EXPECT_EQ(rect.maxX(), size.width());
    EXPECT_EQ(rect.maxY(), size.height());
}

TEST(OCRServiceSensitiveRegionTests, NothingSensitiveGivesNoRegions) {
    TestPicture words(QSize(420, 60));
    words.drawText({QStringLiteral("Nothing to hide in this sentence")}, QPointF(12, 34), 15);
    for (const QImage& image : {words.image(), TestPicture(QSize(300, 80)).image(), QImage()}) {
        EXPECT_TRUE(valueOf(OCRService::detectSensitiveRegions(image, 4)).isEmpty());
    }
}
