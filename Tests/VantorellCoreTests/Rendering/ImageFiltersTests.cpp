#include "VantorellCore/Rendering/ImageFilters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>

namespace vantorell {
namespace {

// The blur written the plain way: three box passes of the same widths, each a horizontal then a
// vertical sweep that divides every clamped window's rounded sum by its width.
std::array<int, 3> referenceWidths(double sigma) {
    const double ideal = std::sqrt(4.0 * sigma * sigma + 1.0);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    lower = std::max(lower, 1);
    const double m = (12.0 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9.0) / (-4.0 * lower - 4.0);
    const int lowerCount = std::clamp(static_cast<int>(std::lround(m)), 0, 3);
    return {0 < lowerCount ? lower : lower + 2, 1 < lowerCount ? lower : lower + 2,
            2 < lowerCount ? lower : lower + 2};
}

QImage referenceBlur(QImage image, double sigma) {
    if (sigma < 0.5)
        return image;
    const int channels = image.format() == QImage::Format_Alpha8 ? 1 : 4;
    const int w = image.width();
    const int h = image.height();
    for (int width : referenceWidths(sigma)) {
        const int r = (width - 1) / 2;
        for (int axis = 0; axis < 2; ++axis) {
            const QImage source = image.copy();
            auto at = [&](int x, int y, int c) {
                return int(
                    source.constScanLine(std::clamp(y, 0, h - 1))[std::clamp(x, 0, w - 1) * channels + c]);
            };
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    for (int c = 0; c < channels; ++c) {
                        std::int64_t sum = 0;
                        for (int i = -r; i <= r; ++i)
                            sum += axis == 0 ? at(x + i, y, c) : at(x, y + i, c);
                        image.scanLine(y)[x * channels + c] = static_cast<uchar>((sum + width / 2) / width);
                    }
                }
            }
        }
    }
    return image;
}

// Noise with full-range bytes, so every rounding of the box means shows. Premultiplied pixels
// keep each colour at or below the alpha, as the format demands.
QImage noise(int width, int height, QImage::Format format, unsigned seed) {
    QImage image(width, height, format);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        if (format == QImage::Format_Alpha8) {
            for (int x = 0; x < width; ++x)
                row[x] = static_cast<uchar>(random() % 256);
            continue;
        }
        auto* pixels = reinterpret_cast<QRgb*>(row);
        for (int x = 0; x < width; ++x) {
            const int alpha = x % 5 == 0 ? 255 : int(random() % 256);
            pixels[x] = qRgba(int(random() % (alpha + 1)), int(random() % (alpha + 1)),
                              int(random() % (alpha + 1)), alpha);
        }
    }
    return image;
}

TEST(ImageFiltersTest, GaussianBlurMatchesThePlainBoxPassesExactly) {
    struct Case {
        QSize size;
        double sigma;
    };
    // Odd widths pad Alpha8 rows; radii from one box pixel to far past the image's sides. The
    // sweeps move tiles of sixteen bytes: sides one short of, at and one past a tile. Boxes up to
    // 127 wide sum in sixteen bits and wider ones in 32; sigma 63.5 mixes a 127 and a 129.
    const Case cases[] = {
        {{1, 1}, 3},     {{1, 9}, 2},      {{9, 1}, 2},      {{2, 2}, 0.5},   {{7, 5}, 0.8},
        {{13, 11}, 1.5}, {{31, 17}, 4},    {{17, 31}, 6.5},  {{40, 3}, 12},   {{3, 40}, 12},
        {{25, 25}, 40},  {{64, 33}, 9},    {{5, 6}, 300},    {{33, 2}, 1000}, {{19, 23}, 2.9},
        {{48, 48}, 20},  {{100, 7}, 14.2}, {{15, 16}, 1},    {{16, 17}, 0.5}, {{17, 15}, 3},
        {{32, 16}, 2},   {{33, 16}, 63.5}, {{16, 33}, 31.5}, {{130, 5}, 64},
    };
    unsigned seed = 1;
    for (const QImage::Format format : {QImage::Format_Alpha8, QImage::Format_ARGB32_Premultiplied}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message()
                         << (format == QImage::Format_Alpha8 ? "alpha " : "argb ") << c.size.width() << "x"
                         << c.size.height() << " sigma " << c.sigma);
            const QImage original = noise(c.size.width(), c.size.height(), format, seed++);
            QImage blurred = original;
            ImageFilters::gaussianBlur(blurred, c.sigma);
            const QImage expected = referenceBlur(original, c.sigma);
            ASSERT_EQ(blurred.format(), expected.format());
            EXPECT_EQ(blurred, expected);
        }
    }
}

TEST(ImageFiltersTest, GaussianBlurKeepsFlatAreasAndSmallSigmas) {
    QImage flat(37, 21, QImage::Format_ARGB32_Premultiplied);
    flat.fill(qRgba(200, 100, 50, 255));
    QImage blurred = flat;
    ImageFilters::gaussianBlur(blurred, 25);
    EXPECT_EQ(blurred, flat) << "a flat image has nothing to spread, whatever the radius";

    const QImage original = noise(9, 9, QImage::Format_ARGB32_Premultiplied, 99);
    for (const double sigma : {0.0, 0.49, -3.0, std::nan("")}) {
        SCOPED_TRACE(sigma);
        QImage same = original;
        ImageFilters::gaussianBlur(same, sigma);
        EXPECT_EQ(same, original);
    }

    // A sigma past any image blurs to the mean it reaches at the widest box, and never crashes.
    QImage huge = noise(6, 4, QImage::Format_Alpha8, 7);
    ImageFilters::gaussianBlur(huge, 1e12);
    EXPECT_EQ(huge.size(), QSize(6, 4));
}

// Other formats are blurred in premultiplied ARGB.
TEST(ImageFiltersTest, GaussianBlurConvertsOtherFormats) {
    QImage rgb(20, 10, QImage::Format_RGB32);
    rgb.fill(Qt::white);
    for (int y = 0; y < 10; ++y)
        rgb.setPixel(10, y, qRgb(0, 0, 0));
    QImage blurred = rgb;
    ImageFilters::gaussianBlur(blurred, 2);
    EXPECT_EQ(blurred.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(blurred, referenceBlur(rgb.convertToFormat(QImage::Format_ARGB32_Premultiplied), 2));
}

// Each cell takes the rounded mean of each byte of its pixels. Cells on a grid through the
// corner, so the cells are known; widths below, at and past the runs the sums are kept in.
TEST(ImageFiltersTest, PixelateCellsTakeTheRoundedMeanOfTheirPixels) {
    struct Case {
        QSize size;
        int cell;
    };
    const Case cases[] = {{{45, 20}, 7}, {{9, 9}, 3}, {{300, 4}, 300}, {{600, 3}, 257}, {{5, 70}, 2}};
    unsigned seed = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size.width() << "x" << c.size.height() << " cell " << c.cell);
        const QImage original =
            noise(c.size.width(), c.size.height(), QImage::Format_ARGB32_Premultiplied, seed++);
        const QImage out = ImageFilters::pixelate(original, c.cell, QPointF(0, 0));
        for (int top = 0; top < c.size.height(); top += c.cell) {
            for (int left = 0; left < c.size.width(); left += c.cell) {
                const QRect cell = QRect(left, top, c.cell, c.cell).intersected(original.rect());
                std::int64_t sums[4] = {};
                for (int y = cell.top(); y <= cell.bottom(); ++y) {
                    for (int x = cell.left(); x <= cell.right(); ++x) {
                        const QRgb p = original.pixel(x, y);
                        sums[0] += qRed(p);
                        sums[1] += qGreen(p);
                        sums[2] += qBlue(p);
                        sums[3] += qAlpha(p);
                    }
                }
                const std::int64_t n = std::int64_t(cell.width()) * cell.height();
                auto mean = [n](std::int64_t total) { return int((total + n / 2) / n); };
                const QRgb expected = qRgba(mean(sums[0]), mean(sums[1]), mean(sums[2]), mean(sums[3]));
                EXPECT_EQ(out.pixel(cell.topLeft()), expected) << left << "," << top;
                EXPECT_EQ(out.pixel(cell.bottomRight()), expected) << left << "," << top;
            }
        }
    }
}

} // namespace
} // namespace vantorell
