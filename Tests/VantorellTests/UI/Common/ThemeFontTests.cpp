#include "Vantorell/UI/Common/ThemeFont.h"

#include <QFontInfo>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

// One design point is one logical pixel, whatever Qt's point-to-pixel factor.
TEST(ThemeFontTest, SizesAreLogicalPixels) {
    for (const double size : {10.5, 12.5, 13.0, 32.0}) {
        SCOPED_TRACE(size);
        const QFont font = themeFont(size);
        EXPECT_NEAR(QFontInfo(font).pixelSize(), size, 0.5);
    }
}

TEST(ThemeFontTest, WeightsAndDesigns) {
    EXPECT_EQ(themeFont(12, FontWeight::Regular).weight(), QFont::Normal);
    EXPECT_EQ(themeFont(12, FontWeight::Medium).weight(), QFont::Medium);
    EXPECT_EQ(themeFont(12, FontWeight::Semibold).weight(), QFont::DemiBold);
    EXPECT_EQ(themeFont(12, FontWeight::Bold).weight(), QFont::Bold);
    EXPECT_TRUE(QFontInfo(themeFont(12, FontWeight::Regular, FontDesign::Monospaced)).fixedPitch());
    EXPECT_FALSE(QFontInfo(themeFont(12)).fixedPitch());
    EXPECT_EQ(themeFont(32, FontWeight::Bold, FontDesign::Rounded).family(), themeFont(32).family());
}

// Each ask hands out the same font for the same size, weight and design, and a different one otherwise.
TEST(ThemeFontTest, RepeatedAsksGiveEqualFonts) {
    EXPECT_EQ(themeFont(12.5, FontWeight::Bold), themeFont(12.5, FontWeight::Bold));
    EXPECT_NE(themeFont(12.5, FontWeight::Bold), themeFont(12.5));
    EXPECT_NE(themeFont(12.5), themeFont(12.5, FontWeight::Regular, FontDesign::Monospaced));
    EXPECT_NE(themeFont(12.5), themeFont(11.5));
}

} // namespace
} // namespace vantorell
