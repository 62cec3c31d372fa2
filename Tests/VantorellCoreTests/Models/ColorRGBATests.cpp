#include "VantorellCore/Models/ColorRGBA.h"

#include "Models/ModelPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantorell {
namespace {

TEST(ColorRGBATest, ConstructorClampsEachComponentSeparately) {
    struct Case {
        double r, g, b, a;
        ColorRGBA expected;
    };
    const Case cases[] = {
        {-0.2, 1.7, 0.5, 2, ColorRGBA(0, 1, 0.5, 1)},
        {0, 1, -0.0, 1e-9, ColorRGBA(0, 1, 0, 1e-9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.r << ", " << c.g << ", " << c.b << ", " << c.a);
        const ColorRGBA color(c.r, c.g, c.b, c.a);
        EXPECT_EQ(color, c.expected);
    }
}

TEST(ColorRGBATest, FieldAssignmentIsNotClamped) {
    ColorRGBA color = ColorRGBA::vantCrimson();
    color.red = 3;
    color.alpha = -1;
    EXPECT_EQ(color.red, 3);
    EXPECT_EQ(color.alpha, -1);
    EXPECT_NE(color, ColorRGBA::vantCrimson());
}

TEST(ColorRGBATest, HexIgnoresTheHighByteAndClampsAlpha) {
    EXPECT_EQ(ColorRGBA::fromHex(0xD93829, 1), ColorRGBA::vantCrimson());
    EXPECT_EQ(ColorRGBA::fromHex(0xFFD93829, 1), ColorRGBA::vantCrimson());
    EXPECT_EQ(ColorRGBA::fromHex(0x01D93829, 1.5), ColorRGBA::vantCrimson());
    const ColorRGBA translucent = ColorRGBA::fromHex(0x000000, -0.5);
    EXPECT_EQ(translucent.alpha, 0);
}

TEST(ColorRGBATest, PaletteStoresEightBitValuesOver255) {
    EXPECT_EQ(ColorRGBA::tessoralGold().red, 0.8313725490196079);
    EXPECT_EQ(ColorRGBA::alabasterWhite(), ColorRGBA(1, 1, 1, 1));
    EXPECT_EQ(ColorRGBA::highlighterGold().alpha, 0.38);
    EXPECT_EQ(ColorRGBA::charcoal(), ColorRGBA::fromHex(0x1F1C18));
    const QList<ColorRGBA> expected{ColorRGBA::vantCrimson(),   ColorRGBA::tessoralGold(),
                                    ColorRGBA::fernwhistBlue(), ColorRGBA::emerald(),
                                    ColorRGBA::charcoal(),      ColorRGBA::alabasterWhite()};
    EXPECT_EQ(ColorRGBA::defaultSwatches(), expected);
}

TEST(ColorRGBATest, QColorClampsOutOfRangeAndRefusesNonFinite) {
    ColorRGBA color(0.5, 0.25, 1, 1);
    color.red = 3;
    color.blue = -2;
    const std::optional<QColor> drawn = color.qColor();
    ASSERT_TRUE(drawn.has_value());
    EXPECT_NEAR(drawn->redF(), 1.0, 1e-4);
    EXPECT_NEAR(drawn->greenF(), 0.25, 1e-4);
    EXPECT_NEAR(drawn->blueF(), 0.0, 1e-4);
    EXPECT_EQ(drawn->convertTo(QColor::Rgb), *drawn) << "plain RGB, not an extended colour";

    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(bad);
        ColorRGBA broken = ColorRGBA::emerald();
        broken.alpha = bad;
        EXPECT_FALSE(broken.qColor().has_value());
    }
}

} // namespace
} // namespace vantorell
