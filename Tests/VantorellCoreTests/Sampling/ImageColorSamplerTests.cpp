#include "VantorellCore/Sampling/ImageColorSampler.h"

#include <QColorSpace>

#include <gtest/gtest.h>

#include <limits>

using namespace vantorell;

namespace {

// A small picture whose every pixel has its own colour: red = 10·x, green = 10·y, blue 7.
QImage numberedImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, qRgb(10 * x, 10 * y, 7));
        }
    }
    return image;
}

ColorRGBA numberedColor(int x, int y) {
    return ColorRGBA::fromRgb8(10 * x, 10 * y, 7);
}

} // namespace

TEST(ImageColorSamplerTests, SampledPixelColorClampsAndFormats) {
    const SampledPixelColor color(255, 0, 128, 7, 9);
    EXPECT_EQ(color.hex, QStringLiteral("#FF0080"));
    EXPECT_EQ(color.rgbString(), QStringLiteral("RGB(255, 0, 128)"));
    EXPECT_EQ(color.rgba, ColorRGBA(1, 0, 128 / 255.0, 1));
    EXPECT_EQ(color.pixelX, 7);
    EXPECT_EQ(color.pixelY, 9);

    const SampledPixelColor clamped(300, -5, 12, 3, 4);
    EXPECT_EQ(clamped.r, 255);
    EXPECT_EQ(clamped.g, 0);
    EXPECT_EQ(clamped.b, 12);
    EXPECT_EQ(clamped.hex, QStringLiteral("#FF000C"));
    EXPECT_EQ(clamped.pixelX, 3);
    EXPECT_EQ(clamped.pixelY, 4);
}

TEST(ImageColorSamplerTests, PointsSelectThePixelTheyFallIn) {
    const auto sampler = ImageColorSampler::create(numberedImage(5, 7));
    ASSERT_TRUE(sampler.has_value());
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double x, y;
        std::optional<std::pair<int, int>> pixel;
    };
    const Case cases[] = {
        {0, 0, std::pair{0, 0}},    {4.99, 0, std::pair{4, 0}}, {3.9, 6.5, std::pair{3, 6}},
        {5, 0, std::nullopt},       {-0.2, 5, std::nullopt},    {0, 7, std::nullopt},
        {2, -0.0001, std::nullopt}, {nan, 1, std::nullopt},     {1, inf, std::nullopt},
        {-inf, 1, std::nullopt},    {1e300, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        const auto sampled = sampler->sample(ImagePoint(c.x, c.y));
        ASSERT_EQ(sampled.has_value(), c.pixel.has_value());
        if (c.pixel) {
            const auto [x, y] = *c.pixel;
            EXPECT_EQ(*sampled, SampledPixelColor(10 * x, 10 * y, 7, x, y));
        }
    }
}

TEST(ImageColorSamplerTests, ReadsStoredPremultipliedBytes) {
    QImage image(3, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0, 0, 0, 0));
    image.setPixel(1, 0, qRgba(200, 100, 50, 255));
    image.setPixel(2, 0, qRgba(200, 100, 50, 128));
    const auto sampler = ImageColorSampler::create(image);
    ASSERT_TRUE(sampler.has_value());
    EXPECT_EQ(sampler->sample({0.5, 0.5})->hex, QStringLiteral("#000000"));
    EXPECT_EQ(sampler->sample({1.5, 0.5})->rgbString(), QStringLiteral("RGB(200, 100, 50)"));
    const SampledPixelColor translucent = *sampler->sample({2.5, 0.5});
    EXPECT_NEAR(translucent.r, 100, 1);
    EXPECT_NEAR(translucent.g, 50, 1);
    EXPECT_NEAR(translucent.b, 25, 1);
    ASSERT_EQ(sampler->bytes().size(), size_t(3 * 4));
    EXPECT_EQ(sampler->bytes()[7], 255);
}

TEST(ImageColorSamplerTests, WideGamutImagesAreSampledInSRgb) {
    QImage image(1, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(200, 60, 60));
    image.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const SampledPixelColor color = *ImageColorSampler::create(image)->sample({0, 0});
    // The same red is more saturated in the wider space.
    EXPECT_GT(color.r, 200);
    EXPECT_LT(color.g, 60);
}

TEST(ImageColorSamplerTests, NoSamplerForImagesWithoutPixels) {
    EXPECT_FALSE(ImageColorSampler::create(QImage()).has_value());
    EXPECT_FALSE(ImageColorSampler::create(QImage(0, 5, QImage::Format_RGB32)).has_value());
}

TEST(ImageColorSamplerTests, LoupeRadiusIsLimited) {
    const auto sampler = ImageColorSampler::create(numberedImage(20, 20));
    for (const auto& [asked, used] : {std::pair{0, 2}, {1, 2}, {-3, 2}, {5, 5}, {8, 8}, {20, 8}}) {
        SCOPED_TRACE(asked);
        const auto loupe = sampler->sampleLoupe({10, 10}, asked);
        ASSERT_TRUE(loupe.has_value());
        EXPECT_EQ(loupe->radius, used);
        ASSERT_EQ(loupe->grid.size(), 2 * used + 1);
        for (const auto& row : loupe->grid) {
            EXPECT_EQ(row.size(), 2 * used + 1);
        }
    }
    EXPECT_FALSE(sampler->sampleLoupe({20, 3}, 5).has_value());
}

TEST(ImageColorSamplerTests, LoupeShowsCanvasOutsideTheImage) {
    const ColorRGBA canvas(239 / 255.0, 235 / 255.0, 228 / 255.0, 1);
    const auto corner = ImageColorSampler::create(numberedImage(4, 4))->sampleLoupe({0.4, 0.9}, 2);
    ASSERT_TRUE(corner.has_value());
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 5; ++column) {
            SCOPED_TRACE(::testing::Message() << row << ", " << column);
            const ColorRGBA expected = row < 2 || column < 2 ? canvas : numberedColor(column - 2, row - 2);
            EXPECT_EQ(corner->grid[row][column], expected);
        }
    }
    EXPECT_EQ(corner->grid[2][2], corner->centerColor.rgba);

    const auto single = ImageColorSampler::create(numberedImage(1, 1))->sampleLoupe({0, 0}, 3);
    ASSERT_TRUE(single.has_value());
    for (int row = 0; row < 7; ++row) {
        for (int column = 0; column < 7; ++column) {
            const bool center = row == 3 && column == 3;
            EXPECT_EQ(single->grid[row][column], center ? numberedColor(0, 0) : canvas);
        }
    }
}
