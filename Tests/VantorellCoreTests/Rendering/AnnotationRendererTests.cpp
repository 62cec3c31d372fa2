#include "VantorellCore/Rendering/AnnotationRenderer.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace vantorell {
namespace {

// A base whose every pixel differs from its neighbours along x and y, so any filter shows.
QImage gradientBase(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, (x * 3 + y) % 256));
    return image;
}

// Varies along x only: pixelate cells show as runs of equal pixels on one row.
QImage horizontalGradient(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 11) % 256, 90, 200 - (x % 100)));
    return image;
}

QImage solid(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

AnnotationItem item(AnnotationItem::Kind kind, ColorRGBA color = ColorRGBA::vantCrimson(),
                    double strokeWidth = 4) {
    return AnnotationItem{QUuid::createUuid(), std::move(kind), color, strokeWidth};
}

AnnotationItem redaction(ImageRect rect, RedactionStyle style, double intensity) {
    return item(AnnotationItem::Redaction{rect, style, intensity}, ColorRGBA::charcoal(), 0);
}

AnnotationDocumentSnapshot document(QList<AnnotationItem> items) {
    return AnnotationDocumentSnapshot(std::move(items));
}

QImage render(const QImage& base, const QList<AnnotationItem>& items) {
    return AnnotationRenderer().render(base, document(items));
}

bool regionsEqual(const QImage& a, const QImage& b, const QRect& area) {
    return a.copy(area) == b.copy(area);
}

int darkness(QRgb pixel) {
    return 765 - qRed(pixel) - qGreen(pixel) - qBlue(pixel);
}

TEST(AnnotationRendererTest, NothingToDrawGivesTheBaseBackUnchanged) {
    const QImage base = gradientBase(64, 48);
    const QImage out = render(base, {});
    EXPECT_EQ(out.size(), base.size());
    EXPECT_EQ(out.convertToFormat(QImage::Format_RGB32), base.convertToFormat(QImage::Format_RGB32));
}

TEST(AnnotationRendererTest, ItemsLeaveDistantPixelsAlone) {
    const QImage base = gradientBase(300, 200);
    const QImage out =
        render(base, {item(AnnotationItem::Arrow{{20, 20}, {80, 40}}),
                      item(AnnotationItem::Rectangle{{30, 100, 60, 40}}),
                      item(AnnotationItem::StepBadge{{250, 40}, 3, 14}, ColorRGBA::tessoralGold())});
    EXPECT_TRUE(regionsEqual(out, base, QRect(120, 120, 180, 80)));
    EXPECT_FALSE(regionsEqual(out, base, QRect(20, 20, 60, 20)));
}

TEST(AnnotationRendererTest, PenStrokesNeedTwoPointsAndMayLeaveTheCanvas) {
    struct Case {
        const char* name;
        QList<ImagePoint> points;
        QPoint inked; // a pixel the stroke covers, or (-1, -1) when nothing is drawn
    };
    const Case cases[] = {
        {"one point", {{50, 50}}, {-1, -1}},
        {"two points", {{20, 50}, {80, 50}}, {50, 50}},
        {"three points", {{20, 60}, {50, 60}, {80, 60}}, {50, 60}},
        {"leaving past the top left", {{-40, -30}, {10, 10}, {40, 40}}, {25, 25}},
        {"leaving past the bottom right", {{150, 80}, {190, 95}, {260, 140}}, {170, 88}},
    };
    const QImage base = solid(200, 100, Qt::white);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage out =
            render(base, {item(AnnotationItem::FreehandPen{c.points}, ColorRGBA::vantCrimson(), 6)});
        if (c.inked.x() < 0) {
            EXPECT_EQ(out.convertToFormat(QImage::Format_RGB32), base.convertToFormat(QImage::Format_RGB32));
            continue;
        }
        const QColor crimson = ColorRGBA::vantCrimson().qColor().value();
        EXPECT_NEAR(qRed(out.pixel(c.inked)), crimson.red(), 2);
        EXPECT_NEAR(qGreen(out.pixel(c.inked)), crimson.green(), 2);
        EXPECT_NEAR(qBlue(out.pixel(c.inked)), crimson.blue(), 2);
        EXPECT_EQ(out.pixel(199, 0), base.pixel(199, 0));
    }
}

TEST(AnnotationRendererTest, RedactionsLieUnderEveryOtherKindWhateverTheOrder) {
    const QImage base = gradientBase(200, 100);
    const auto arrow = item(AnnotationItem::Arrow{{10, 50}, {190, 50}}, ColorRGBA::emerald(), 6);
    const QImage out = render(base, {arrow, redaction({60, 20, 80, 60}, RedactionStyle::pixelate, 12)});
    const QRgb onArrow = out.pixel(100, 50);
    EXPECT_NEAR(qRed(onArrow), 31, 2);
    EXPECT_NEAR(qGreen(onArrow), 157, 2);
    EXPECT_NEAR(qBlue(onArrow), 97, 2);
    // Away from the arrow the region is hidden.
    EXPECT_FALSE(regionsEqual(out, base, QRect(60, 20, 80, 20)));
}

TEST(AnnotationRendererTest, OverlappingRedactionsReadTheBaseAndNeverCompound) {
    const QImage base = gradientBase(200, 120);
    const auto first = redaction({20, 20, 100, 60}, RedactionStyle::blur, 8);
    const auto second = redaction({70, 40, 100, 60}, RedactionStyle::blur, 8);
    const QImage both = render(base, {first, second});
    const QImage secondAlone = render(base, {second});
    EXPECT_TRUE(regionsEqual(both, secondAlone, QRect(70, 40, 100, 60)));
    EXPECT_FALSE(regionsEqual(both, base, QRect(20, 20, 40, 20)));
}

TEST(AnnotationRendererTest, PixelateCellSizeFollowsTheRegion) {
    const QImage base = horizontalGradient(300, 200);
    // 20 x 10 with intensity 14: cells of max(20, 10) / 2 = 10 on a grid through the centre,
    // so the row shows two uniform runs of ten.
    QImage out = render(base, {redaction({40, 40, 20, 10}, RedactionStyle::pixelate, 14)});
    for (int x = 40; x < 50; ++x)
        EXPECT_EQ(out.pixel(x, 45), out.pixel(40, 45)) << x;
    for (int x = 50; x < 60; ++x)
        EXPECT_EQ(out.pixel(x, 45), out.pixel(50, 45)) << x;
    EXPECT_NE(out.pixel(49, 45), out.pixel(50, 45));

    // 200 x 100 with intensity 14: cells of 14, grid lines through the centre (x = 100 + 14k).
    out = render(base, {redaction({0, 50, 200, 100}, RedactionStyle::pixelate, 14)});
    for (int x = 100; x < 114; ++x)
        EXPECT_EQ(out.pixel(x, 60), out.pixel(100, 60)) << x;
    EXPECT_NE(out.pixel(99, 60), out.pixel(100, 60));
    EXPECT_NE(out.pixel(113, 60), out.pixel(114, 60));
}

TEST(AnnotationRendererTest, BlurHasAFloorAndACeiling) {
    const QImage base = gradientBase(120, 80);
    const ImageRect area(10, 10, 60, 40);
    auto blurred = [&](double intensity) {
        return render(base, {redaction(area, RedactionStyle::blur, intensity)});
    };
    // Anything below 4 blurs like 4.
    EXPECT_EQ(blurred(2), blurred(4));
    EXPECT_NE(blurred(4), blurred(8));
    // A huge strength costs no more than the region's size and still hides it.
    EXPECT_EQ(blurred(1e12), blurred(1e6));
}

// Fails one way for every region, or only for the blurred ones.
class FailingFilter final : public RedactionFilter {
public:
    enum class Failure { nothing, throws, wrongSize };
    explicit FailingFilter(Failure failure, bool onlyBlur = false) : failure_(failure), onlyBlur_(onlyBlur) {}

    std::optional<QImage> apply(const QImage& region, RedactionStyle style, double amount,
                                const QPointF& origin) const override {
        if (onlyBlur_ && style != RedactionStyle::blur)
            return PixelRedactionFilter().apply(region, style, amount, origin);
        switch (failure_) {
        case Failure::nothing:
            return std::nullopt;
        case Failure::throws:
            throw std::runtime_error("filter failed");
        case Failure::wrongSize:
            return region.copy(0, 0, region.width() / 2, region.height());
        }
        return std::nullopt;
    }

private:
    Failure failure_;
    bool onlyBlur_;
};

TEST(AnnotationRendererTest, AFailingFilterCoversTheRegionInsteadOfShowingIt) {
    const QImage base = gradientBase(100, 80);
    const QRgb charcoal = qRgb(31, 28, 24);
    for (const auto failure : {FailingFilter::Failure::nothing, FailingFilter::Failure::throws,
                               FailingFilter::Failure::wrongSize}) {
        SCOPED_TRACE(int(failure));
        const QImage out =
            AnnotationRenderer(std::make_shared<FailingFilter>(failure))
                .render(base, document({redaction({10.4, 20, 30, 25.5}, RedactionStyle::blur, 10)}));
        for (const QPoint& p : {QPoint(10, 20), QPoint(39, 20), QPoint(25, 30), QPoint(10, 45)}) {
            SCOPED_TRACE(p.x() * 1000 + p.y());
            EXPECT_EQ(out.pixel(p), charcoal);
        }
        EXPECT_EQ(out.pixel(50, 50), base.pixel(50, 50));

        // Several regions are filtered side by side; the failing ones are covered, the others hidden.
        const QImage several =
            AnnotationRenderer(std::make_shared<FailingFilter>(failure, true))
                .render(base, document({redaction({0, 0, 30, 30}, RedactionStyle::blur, 10),
                                        redaction({40, 0, 30, 30}, RedactionStyle::pixelate, 10),
                                        redaction({0, 40, 30, 30}, RedactionStyle::blur, 10),
                                        redaction({40, 40, 30, 30}, RedactionStyle::pixelate, 10)}));
        EXPECT_EQ(several.pixel(15, 15), charcoal);
        EXPECT_EQ(several.pixel(15, 55), charcoal);
        EXPECT_NE(several.pixel(55, 15), charcoal);
        EXPECT_FALSE(regionsEqual(several, base, QRect(40, 0, 30, 30)));
        EXPECT_FALSE(regionsEqual(several, base, QRect(40, 40, 30, 30)));
    }
}

TEST(AnnotationRendererTest, RedactionsOutsideOrTooThinChangeNothing) {
    const QImage base = gradientBase(100, 80);
    const QImage out = render(base, {redaction({150, 10, 30, 30}, RedactionStyle::blur, 10),
                                     redaction({10, 10, 0.5, 30}, RedactionStyle::pixelate, 10),
                                     item(AnnotationItem::Spotlight{{-50, -50, 20, 20}, 8, 0.5})});
    EXPECT_EQ(out.convertToFormat(QImage::Format_RGB32), base.convertToFormat(QImage::Format_RGB32));
}

TEST(AnnotationRendererTest, SpotlightsShareOneTintAtTheStrongestDim) {
    const QImage base = solid(200, 100, Qt::white);
    const QImage out = render(base, {item(AnnotationItem::Spotlight{{10, 10, 60, 60}, 0, 0.3}),
                                     item(AnnotationItem::Spotlight{{50, 20, 60, 60}, 0, 0.6})});
    // Outside: white under (0.08, 0.07, 0.055) at alpha 0.6.
    const QRgb outside = out.pixel(180, 90);
    EXPECT_NEAR(qRed(outside), std::lround(255 * 0.4 + 0.08 * 255 * 0.6), 2);
    EXPECT_NEAR(qBlue(outside), std::lround(255 * 0.4 + 0.055 * 255 * 0.6), 2);
    // Inside one hole: untouched. Where the holes overlap: dimmed again.
    EXPECT_EQ(out.pixel(30, 40), qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(60, 50), outside);
}

TEST(AnnotationRendererTest, ShadowsOfMarksFallUpwardAndCardShadowsDownward) {
    const QImage base = solid(200, 200, Qt::white);
    const QImage out =
        render(base, {item(AnnotationItem::Rectangle{{50, 50, 100, 60}}, ColorRGBA::fernwhistBlue(), 2)});
    EXPECT_GT(darkness(out.pixel(100, 47)), darkness(out.pixel(100, 113)));

    AnnotationDocumentSnapshot snapshot;
    snapshot.beautifier = BeautifierConfig(true, BeautifierPreset::transparent, 40, 0, 20, 0.5);
    const QImage card = AnnotationRenderer().render(solid(100, 60, Qt::white), snapshot);
    EXPECT_GT(qAlpha(card.pixel(90, 40 + 60 + 6)), qAlpha(card.pixel(90, 40 - 6)));
}

TEST(AnnotationRendererTest, CropComesAfterTheAnnotations) {
    const QImage base = gradientBase(400, 300);
    const auto arrow = item(AnnotationItem::Arrow{{0, 45}, {390, 45}}, ColorRGBA::vantCrimson(), 6);
    AnnotationDocumentSnapshot snapshot = document({arrow});
    const QImage whole = AnnotationRenderer().render(base, snapshot);

    struct Case {
        ImageRect crop;
        QRect expected;
    };
    const Case cases[] = {
        {{10.7, 20.2, 100.9, 50.5}, QRect(10, 20, 100, 50)},
        {{390, 10, 50, 50}, QRect(390, 10, 10, 50)},
        {{398.5, 10, 50, 50}, QRect(0, 0, 400, 300)}, // 1.5 wide after clamping: ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.x());
        snapshot.cropRect = c.crop;
        const QImage out = AnnotationRenderer().render(base, snapshot);
        EXPECT_EQ(out.size(), c.expected.size());
        EXPECT_EQ(out, whole.copy(c.expected));
    }
}

TEST(AnnotationRendererTest, BackdropCanvasSizeAndCornerRadius) {
    const QImage picture = solid(1000, 600, Qt::white);
    struct Case {
        double padding;
        QSize expected;
    };
    const Case cases[] = {{48, {1096, 696}},
                          {47.5, {1096, 696}},
                          {0, {1000, 600}},
                          {-5, {1000, 600}},
                          {std::numeric_limits<double>::quiet_NaN(), {1000, 600}},
                          {std::numeric_limits<double>::infinity(), {1000, 600}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.padding);
        AnnotationDocumentSnapshot snapshot;
        snapshot.beautifier = BeautifierConfig(true, BeautifierPreset::warmAlabaster, 0, 14, 28, 0.24);
        snapshot.beautifier.padding = c.padding;
        EXPECT_EQ(AnnotationRenderer().render(picture, snapshot).size(), c.expected);
    }

    // A radius larger than half the short side is cut to it: the card's corner pixel is outside.
    AnnotationDocumentSnapshot snapshot;
    snapshot.beautifier = BeautifierConfig(true, BeautifierPreset::transparent, 10, 36, 0, 0);
    const QImage small = AnnotationRenderer().render(solid(40, 30, Qt::red), snapshot);
    EXPECT_EQ(qAlpha(small.pixel(10, 10)), 0);
    EXPECT_EQ(small.pixel(10 + 20, 10 + 15), qRgb(255, 0, 0));
    EXPECT_EQ(small.pixel(10 + 15, 10 + 1), qRgb(255, 0, 0)) << "radius 15 leaves the top edge's middle";
}

TEST(AnnotationRendererTest, TransparentBackdropShowsOnlyTheShadowAndWhiteUnderClearPixels) {
    QImage clear(80, 50, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    AnnotationDocumentSnapshot snapshot;
    snapshot.beautifier = BeautifierConfig(true, BeautifierPreset::transparent, 30, 0, 0, 0);
    QImage out = AnnotationRenderer().render(clear, snapshot);
    for (int y = 0; y < out.height(); y += 7) {
        for (int x = 0; x < out.width(); x += 7) {
            if (!QRect(29, 29, 82, 52).contains(x, y)) {
                EXPECT_EQ(qAlpha(out.pixel(x, y)), 0) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(qAlpha(out.pixel(60, 50)), 0) << "no shadow: clear pixels show the background";

    snapshot.beautifier.shadowRadius = 20;
    snapshot.beautifier.shadowOpacity = 0.5;
    out = AnnotationRenderer().render(clear, snapshot);
    EXPECT_EQ(out.pixel(60, 50), qRgb(255, 255, 255));
    EXPECT_EQ(qAlpha(out.pixel(2, 2)), 0);
    const QRgb below = out.pixel(70, 30 + 50 + 8);
    EXPECT_GT(qAlpha(below), 0);
    EXPECT_LT(qRed(below), 40) << "the margin holds only the dark shadow";
}

// An opaque picture takes a shortcut under the card; one clear pixel in a corner the card cuts off
// sends the same picture down the full path. The card's pixels must agree exactly; the backdrop
// and shadows around it, painted through a clip, may round one step apart.
TEST(AnnotationRendererTest, OpaquePicturesGetTheSameBackdropAsTheFullPath) {
    struct Case {
        BeautifierPreset preset;
        double padding, cornerRadius, shadowRadius, opacity;
        QSize size;
    };
    const Case cases[] = {
        {BeautifierPreset::warmAlabaster, 48, 14, 28, 0.24, {161, 97}},
        {BeautifierPreset::transparent, 30, 6, 20, 0.5, {80, 51}},
        {BeautifierPreset::cleanSlate, 0, 9, 12, 0.3, {40, 40}},
        {BeautifierPreset::warmAlabaster, 17, 30, 0, 0, {120, 61}},
        {BeautifierPreset::transparent, 12, 4, 8, 0.4, {11, 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.width());
        const QImage opaque = gradientBase(c.size.width(), c.size.height());
        QImage clearCorner = opaque;
        // A base without alpha is known opaque without being read.
        const QImage noAlpha = opaque.convertToFormat(QImage::Format_RGB32);
        clearCorner.setPixel(0, 0, qRgba(0, 0, 0, 0));
        AnnotationDocumentSnapshot snapshot;
        snapshot.beautifier =
            BeautifierConfig(true, c.preset, c.padding, c.cornerRadius, c.shadowRadius, c.opacity);
        const QImage fast = AnnotationRenderer().render(opaque, snapshot);
        const QImage full = AnnotationRenderer().render(clearCorner, snapshot);
        ASSERT_EQ(fast.size(), full.size());
        EXPECT_EQ(AnnotationRenderer().render(noAlpha, snapshot), fast);
        const int p = AnnotationRenderer::backdropPadding(snapshot.beautifier);
        const QRect card(p, p, c.size.width(), c.size.height());
        int worst = 0;
        for (int y = 0; y < fast.height(); ++y) {
            for (int x = 0; x < fast.width(); ++x) {
                const QRgb a = fast.pixel(x, y);
                const QRgb b = full.pixel(x, y);
                if (card.adjusted(1, 1, -1, -1).contains(x, y) && a != b)
                    ADD_FAILURE() << "card pixel " << x << "," << y << " differs";
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            }
        }
        EXPECT_LE(worst, 1);
    }
}

// A filter that hides a region behind clear pixels.
class ClearingFilter final : public RedactionFilter {
public:
    std::optional<QImage> apply(const QImage& region, RedactionStyle, double, const QPointF&) const override {
        QImage clear(region.size(), QImage::Format_ARGB32_Premultiplied);
        clear.fill(Qt::transparent);
        return clear;
    }
};

// A base without alpha is opaque, but a redaction may still leave clear pixels: the backdrop's
// white must show through them instead of a hole in the card.
TEST(AnnotationRendererTest, ClearRedactionsOnABaseWithoutAlphaShowTheCardBehindThem) {
    const QImage base = gradientBase(120, 80).convertToFormat(QImage::Format_RGB32);
    AnnotationDocumentSnapshot snapshot = document({redaction({30, 20, 40, 30}, RedactionStyle::blur, 10)});
    snapshot.beautifier = BeautifierConfig(true, BeautifierPreset::warmAlabaster, 20, 6, 12, 0.3);
    const QImage out = AnnotationRenderer(std::make_shared<ClearingFilter>()).render(base, snapshot);
    EXPECT_EQ(out.pixel(20 + 50, 20 + 35), qRgba(255, 255, 255, 255));
    EXPECT_EQ(out.pixel(20 + 100, 20 + 10), base.pixel(100, 10));
}

TEST(AnnotationRendererTest, ImpossibleCanvasesFailCleanly) {
    AnnotationDocumentSnapshot snapshot;
    snapshot.beautifier = BeautifierConfig(true, BeautifierPreset::cleanSlate, 0, 14, 28, 0.24);
    snapshot.beautifier.padding = 1e12;
    for (const QImage& base : {solid(10, 10, Qt::white), QImage()}) {
        try {
            AnnotationRenderer().render(base, base.isNull() ? AnnotationDocumentSnapshot() : snapshot);
            ADD_FAILURE() << "no error";
        } catch (const AnnotationRendererError& error) {
            EXPECT_EQ(error.kind(), AnnotationRendererError::Kind::failedToCreateContext);
            EXPECT_EQ(error.message(), QStringLiteral("Failed to create bitmap context."));
        }
    }
}

// The bounding box of the pixels that `inside` picks, empty when none.
template <typename Predicate> QRect boxOf(const QImage& image, Predicate inside) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (inside(image.pixel(x, y)))
                box = box.united(QRect(x, y, 1, 1));
    return box;
}

// The mean green of `area`: how much of a white halo shows there over black.
double meanGreen(const QImage& image, const QRect& area) {
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            sum += qGreen(image.pixel(x, y));
    return sum / (area.width() * area.height());
}

// A label without its pill on a dark picture: the light halo is the glyphs' own outline, as strong
// on their left as on their right. A halo of larger glyphs, cut at the label's box, would be a
// ghost spilling to the right and down.
TEST(AnnotationRendererTest, TheHaloOfALabelWithoutPillHugsItsGlyphs) {
    const QImage base = solid(700, 160, Qt::black);
    for (const double size : {12.0, 20.0, 32.0, 48.0, 64.0}) {
        SCOPED_TRACE(size);
        // Red text over a white halo over black: the glyphs are where red leads, the halo where
        // green shows. The letters are the same seen from either side.
        const QImage out =
            render(base, {item(AnnotationItem::TextLabel{{20, 20}, QStringLiteral("HIH"), size, false},
                               ColorRGBA(1, 0, 0, 1))});
        const QRect glyphs = boxOf(out, [](QRgb pixel) { return qRed(pixel) - qGreen(pixel) > 120; });
        const QRect halo = boxOf(out, [](QRgb pixel) { return qGreen(pixel) > 24; });
        ASSERT_FALSE(glyphs.isEmpty());
        ASSERT_FALSE(halo.isEmpty());
        // The blur of 3 reaches about 5 pixels; the halo sits 1 pixel higher.
        EXPECT_TRUE(glyphs.adjusted(-7, -8, 7, 6).contains(halo));
        const int band = 4;
        const double left = meanGreen(out, QRect(glyphs.left() - band, glyphs.top(), band, glyphs.height()));
        const double right = meanGreen(out, QRect(glyphs.right() + 1, glyphs.top(), band, glyphs.height()));
        const double below = meanGreen(out, QRect(glyphs.left(), glyphs.bottom() + 1, glyphs.width(), band));
        const double above = meanGreen(out, QRect(glyphs.left(), glyphs.top() - band, glyphs.width(), band));
        EXPECT_GT(left, 3);
        EXPECT_NEAR(right, left, left * 0.3 + 2);
        EXPECT_LE(below, above + 2);
    }
}

TEST(AnnotationRendererTest, ArrowsOfTwoPixelsOrLessDrawNothing) {
    const QImage base = solid(100, 100, Qt::white);
    const QImage white = base.convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(render(base, {item(AnnotationItem::Arrow{{50, 50}, {52, 50}}, ColorRGBA::vantCrimson(), 6)})
                  .convertToFormat(QImage::Format_RGB32),
              white);
    EXPECT_EQ(render(base, {item(AnnotationItem::Arrow{{50, 50}, {51.4, 51.4}})})
                  .convertToFormat(QImage::Format_RGB32),
              white);
    EXPECT_NE(render(base, {item(AnnotationItem::Arrow{{50, 50}, {52.1, 50}}, ColorRGBA::vantCrimson(), 6)})
                  .convertToFormat(QImage::Format_RGB32),
              white);
}

TEST(AnnotationRendererTest, BadgeDigitsAreNearBlackOnLightFillsAndWhiteOnOthers) {
    struct Case {
        const char* name;
        ColorRGBA fill;
        bool darkDigits;
    };
    const Case cases[] = {
        {"alabaster white", ColorRGBA::alabasterWhite(), true},
        {"tessoral gold", ColorRGBA::tessoralGold(), false},
        {"crimson", ColorRGBA::vantCrimson(), false},
    };
    const QImage base = solid(120, 120, Qt::gray);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage out = render(base, {item(AnnotationItem::StepBadge{{60, 60}, 8, 30}, c.fill)});
        // The digit 8 has ink through its middle column; the badge's fill is all around it.
        const QRect digit(52, 44, 16, 32);
        int darkest = 765;
        int lightest = 0;
        for (int y = digit.top(); y <= digit.bottom(); ++y)
            for (int x = digit.left(); x <= digit.right(); ++x) {
                const int sum = qRed(out.pixel(x, y)) + qGreen(out.pixel(x, y)) + qBlue(out.pixel(x, y));
                darkest = std::min(darkest, sum);
                lightest = std::max(lightest, sum);
            }
        if (c.darkDigits)
            EXPECT_LT(darkest, 3 * 60);
        else
            EXPECT_GT(lightest, 3 * 245);
    }
}

TEST(AnnotationRendererTest, TheHighlighterMultipliesItsTintIntoThePicture) {
    const QImage base = solid(120, 60, QColor(128, 128, 128));
    const QImage out = render(
        base, {item(AnnotationItem::Highlighter{{{10, 30}, {110, 30}}}, ColorRGBA(1, 1, 0, 0.36), 16)});
    const QRgb middle = out.pixel(60, 30);
    // Multiplying by yellow keeps red and green and takes blue down by the alpha; painting over
    // would have lightened red and green towards the yellow.
    EXPECT_NEAR(qRed(middle), 128, 3);
    EXPECT_NEAR(qGreen(middle), 128, 3);
    EXPECT_NEAR(qBlue(middle), 128 * 0.64, 3);
    EXPECT_EQ(out.pixel(60, 5), base.pixel(60, 5));
}

TEST(AnnotationRendererTest, TheRulerGuideNeedsFourPixelsOnBothSides) {
    struct Case {
        const char* name;
        ImagePoint end;
        bool guide;
    };
    // Probes left of the line's start, where only the guide's left edge can put gold.
    const Case cases[] = {
        {"3 across", {23, 160}, false},
        {"4 across", {24, 160}, true},
        {"wide and tall", {180, 160}, true},
    };
    const QImage base = solid(240, 200, Qt::white);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage out = render(base, {item(AnnotationItem::Ruler{{20, 20}, c.end})});
        bool gold = false;
        for (int y = 120; y < 150; ++y)
            gold = gold || qRed(out.pixel(19, y)) - qBlue(out.pixel(19, y)) > 30;
        EXPECT_EQ(gold, c.guide);
    }
}

TEST(AnnotationRendererTest, BackdropGradientRunsFromTopLeftToBottomRight) {
    AnnotationDocumentSnapshot snapshot;
    snapshot.beautifier = BeautifierConfig(true, BeautifierPreset::fernwhistBlue, 60, 0, 0, 0);
    const QImage out = AnnotationRenderer().render(solid(200, 100, Qt::white), snapshot);
    const QList<ColorRGBA> colours = gradientColors(BeautifierPreset::fernwhistBlue);
    const QColor first = colours.first().qColor().value();
    const QColor last = colours.last().qColor().value();
    const QRgb topLeft = out.pixel(1, 1);
    const QRgb bottomRight = out.pixel(out.width() - 2, out.height() - 2);
    EXPECT_NEAR(qRed(topLeft), first.red(), 4);
    EXPECT_NEAR(qBlue(topLeft), first.blue(), 4);
    EXPECT_NEAR(qRed(bottomRight), last.red(), 4);
    EXPECT_NEAR(qBlue(bottomRight), last.blue(), 4);
    // The other two corners lie half way.
    const QRgb topRight = out.pixel(out.width() - 2, 1);
    EXPECT_GT(qRed(topRight), last.red() + 10);
    EXPECT_LT(qRed(topRight), first.red() - 10);
}

// Every kind of mark, overlapping, over redactions: the document the changes below start from.
QList<AnnotationItem> busyScene() {
    return {
        redaction(ImageRect(40, 40, 160, 90), RedactionStyle::pixelate, 12),
        item(AnnotationItem::Rectangle{ImageRect(60, 60, 200, 120)}),
        item(AnnotationItem::RoundedBox{ImageRect(180, 100, 180, 140), 14}, ColorRGBA::emerald(), 6),
        item(AnnotationItem::Arrow{ImagePoint(30, 300), ImagePoint(330, 120)}, ColorRGBA::fernwhistBlue(), 5),
        item(AnnotationItem::StepBadge{ImagePoint(300, 90), 12, 19}),
        item(AnnotationItem::FreehandPen{{ImagePoint(100, 200), ImagePoint(160, 260), ImagePoint(260, 210)}}),
        item(AnnotationItem::Highlighter{{ImagePoint(80, 240), ImagePoint(420, 250)}},
             ColorRGBA::highlighterGold(), 18),
        item(AnnotationItem::TextLabel{ImagePoint(220, 260), QStringLiteral("Look here"), 22, true}),
        item(AnnotationItem::TextLabel{ImagePoint(380, 40), QStringLiteral("plain\nlabel"), 18, false}),
        redaction(ImageRect(400, 200, 120, 80), RedactionStyle::blur, 10),
        item(AnnotationItem::Ruler{ImagePoint(420, 320), ImagePoint(600, 360)}),
    };
}

TEST(AnnotationRendererTest, RedrawingAChangeGivesThePictureOfAWholeRender) {
    const QList<AnnotationItem> scene = busyScene();
    QList<AnnotationItem> withSpotlight = scene;
    withSpotlight.insert(3, item(AnnotationItem::Spotlight{ImageRect(150, 80, 200, 150), 10, 0.5}));
    auto changed = [](QList<AnnotationItem> items, auto change) {
        change(items);
        return items;
    };
    const AnnotationItem arrow =
        item(AnnotationItem::Arrow{ImagePoint(90, 330), ImagePoint(380, 70)}, ColorRGBA::tessoralGold(), 6);
    struct Case {
        const char* name;
        QList<AnnotationItem> before;
        QList<AnnotationItem> after;
    };
    const Case cases[] = {
        {"an arrow drawn over the rest", scene, changed(scene, [&](auto& items) { items.append(arrow); })},
        {"a box moved under others", scene,
         changed(scene, [&](auto& items) { items[1] = items[1].translated(35, 20, QSizeF(640, 400)); })},
        {"a badge deleted", scene, changed(scene, [](auto& items) { items.removeAt(4); })},
        {"a label recoloured", scene,
         changed(scene, [](auto& items) { items[7].color = ColorRGBA::fernwhistBlue(); })},
        {"a redaction added late", scene,
         changed(scene,
                 [](auto& items) {
                     items.append(redaction(ImageRect(250, 150, 90, 70), RedactionStyle::blur, 6));
                 })},
        {"a highlighter redrawn", scene,
         changed(scene,
                 [](auto& items) {
                     std::get<AnnotationItem::Highlighter>(items[6].kind).points.append(ImagePoint(500, 150));
                 })},
        {"a mark leaving the picture", scene,
         changed(scene,
                 [](auto& items) {
                     items.append(item(AnnotationItem::Arrow{ImagePoint(560, 330), ImagePoint(700, 460)}));
                 })},
        {"an arrow over a spotlight", withSpotlight,
         changed(withSpotlight, [&](auto& items) { items.append(arrow); })},
        {"two marks swapped", scene, changed(scene, [](auto& items) { items.swapItemsAt(1, 2); })},
    };
    const AnnotationRenderer renderer;
    for (const QImage& base :
         {gradientBase(640, 400), gradientBase(640, 400).convertToFormat(QImage::Format_ARGB32)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const QImage previous = renderer.render(base, document(c.before));
            QRect redrawn;
            const std::optional<QImage> picture =
                renderer.renderChange(base, document(c.after), previous, document(c.before), redrawn);
            ASSERT_TRUE(picture);
            EXPECT_EQ(*picture, renderer.render(base, document(c.after)));
            EXPECT_FALSE(redrawn.isEmpty());
            EXPECT_LT(redrawn.width() * redrawn.height(), 640 * 400 * 3 / 4);
        }
    }
}

TEST(AnnotationRendererTest, ChangesThatReachEveryPixelAreRenderedWhole) {
    const QImage base = gradientBase(320, 200);
    const AnnotationDocumentSnapshot before(busyScene());
    const QImage previous = AnnotationRenderer().render(base, before);
    AnnotationDocumentSnapshot spotlit = before;
    spotlit.annotations.append(item(AnnotationItem::Spotlight{ImageRect(10, 10, 50, 50), 4, 0.5}));
    AnnotationDocumentSnapshot cropped = before;
    cropped.cropRect = ImageRect(10, 10, 100, 100);
    AnnotationDocumentSnapshot framed = before;
    framed.beautifier.isEnabled = true;
    AnnotationDocumentSnapshot unbounded = before;
    unbounded.annotations.append(item(
        AnnotationItem::Arrow{ImagePoint(0, 0), ImagePoint(std::numeric_limits<double>::quiet_NaN(), 4)}));
    QRect redrawn;
    for (const AnnotationDocumentSnapshot& after : {spotlit, cropped, framed, unbounded})
        EXPECT_FALSE(AnnotationRenderer().renderChange(base, after, previous, before, redrawn));
    EXPECT_FALSE(
        AnnotationRenderer().renderChange(base, before, previous.copy(0, 0, 100, 100), before, redrawn));

    // Nothing changed: the picture is the one before, nothing redrawn.
    const std::optional<QImage> same =
        AnnotationRenderer().renderChange(base, before, previous, before, redrawn);
    ASSERT_TRUE(same);
    EXPECT_EQ(*same, previous);
    EXPECT_TRUE(redrawn.isEmpty());
}

TEST(AnnotationRendererTest, ASpareNoOneElseHoldsTakesTheNextChangeAndAHeldOneIsLeftAlone) {
    const QImage base = gradientBase(640, 400);
    const AnnotationRenderer renderer;
    const AnnotationDocumentSnapshot first(busyScene());
    AnnotationDocumentSnapshot second = first;
    second.annotations.append(
        item(AnnotationItem::Arrow{ImagePoint(90, 330), ImagePoint(380, 70)}, ColorRGBA::tessoralGold(), 6));
    AnnotationDocumentSnapshot third = second;
    third.annotations[1] = third.annotations[1].translated(-30, 25, QSizeF(640, 400));

    QImage spare = renderer.render(base, first);
    QRect firstChange;
    const std::optional<QImage> middle = renderer.renderChange(base, second, spare, first, firstChange);
    ASSERT_TRUE(middle);
    const QImage expected = renderer.render(base, third);

    // Still held here: drawn in a copy, the spare untouched.
    const QImage held = spare.copy();
    QRect redrawn;
    std::optional<QImage> last =
        renderer.renderChange(base, third, *middle, second, redrawn, spare, firstChange);
    ASSERT_TRUE(last);
    EXPECT_EQ(*last, expected);
    EXPECT_EQ(spare, held);
    EXPECT_NE(last->constBits(), spare.constBits());

    // Held nowhere else: drawn in its memory.
    const uchar* memory = spare.constBits();
    last = renderer.renderChange(base, third, *middle, second, redrawn, std::move(spare), firstChange);
    ASSERT_TRUE(last);
    EXPECT_EQ(*last, expected);
    EXPECT_EQ(last->constBits(), memory);
}

TEST(AnnotationRendererTest, RulerLabelRoundsEachMeasure) {
    EXPECT_EQ(AnnotationRenderer::rulerLabel({0, 0}, {3, 100}),
              QStringLiteral("3 \u00d7 100 px  \u2022  100 px"));
    EXPECT_EQ(AnnotationRenderer::rulerLabel({30, 40}, {0, 0}),
              QStringLiteral("30 \u00d7 40 px  \u2022  50 px"));
    EXPECT_EQ(AnnotationRenderer::rulerLabel({0, 0}, {2.5, 0}),
              QStringLiteral("3 \u00d7 0 px  \u2022  3 px"));
}

} // namespace
} // namespace vantorell
