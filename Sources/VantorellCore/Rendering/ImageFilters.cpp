#include "VantorellCore/Rendering/ImageFilters.h"

#include "VantorellCore/Rendering/BoxBlur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantorell {

namespace {

// Widest box a pass uses; a larger sigma blurs like the one that reaches it. Far beyond any image
// side, and small enough that the box passes' sums and reciprocals stay exact in 32 bits.
constexpr int kMaxBoxWidth = (1 << 20) + 1;

// Widths of three box passes whose combination approximates a Gaussian of `sigma`.
std::array<int, 3> boxWidthsForGaussian(double sigma) {
    constexpr int passes = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / passes + 1.0);
    int lower = static_cast<int>(std::floor(std::min(ideal, double(kMaxBoxWidth - 2))));
    if (lower % 2 == 0)
        --lower;
    lower = std::max(lower, 1);
    const int upper = lower + 2;
    // In floating point throughout: a wide box squared overflows an int.
    const double m =
        (12.0 * sigma * sigma - double(passes) * lower * lower - 4.0 * passes * lower - 3.0 * passes) /
        (-4.0 * lower - 4.0);
    const int lowerCount = std::clamp(static_cast<int>(std::lround(std::clamp(m, -1.0, 4.0))), 0, passes);
    std::array<int, 3> widths{};
    for (int i = 0; i < passes; ++i)
        widths[static_cast<size_t>(i)] = i < lowerCount ? lower : upper;
    return widths;
}

// The sums of each byte of `count` pixels (a row holds at most 32767, so 32 bits hold them), in
// memory order. Four pixels at a time, the sums of up to 64 of those kept in sixteen bits.
std::array<std::uint32_t, 4> byteSums(const QRgb* pixels, int count) {
    std::array<std::uint32_t, 4> sums{};
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i wide = zero; // four 32-bit sums, one per byte of a pixel
    while (x + 4 <= count) {
        __m128i narrow = zero; // two pixels' worth of sixteen-bit sums
        for (int group = 0; group < 64 && x + 4 <= count; ++group, x += 4) {
            const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + x));
            narrow = _mm_add_epi16(
                narrow, _mm_add_epi16(_mm_unpacklo_epi8(four, zero), _mm_unpackhi_epi8(four, zero)));
        }
        const __m128i pairs = _mm_add_epi16(narrow, _mm_srli_si128(narrow, 8));
        wide = _mm_add_epi32(wide, _mm_unpacklo_epi16(pairs, zero));
    }
    alignas(16) std::uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), wide);
    for (size_t c = 0; c < 4; ++c)
        sums[c] = lanes[c];
#endif
    for (; x < count; ++x) {
        sums[0] += qBlue(pixels[x]);
        sums[1] += qGreen(pixels[x]);
        sums[2] += qRed(pixels[x]);
        sums[3] += qAlpha(pixels[x]);
    }
    return sums;
}

} // namespace

int ImageFilters::gaussianBlurReach(double sigma) {
    if (!(sigma >= 0.5))
        return 0;
    int reach = 0;
    for (const int width : boxWidthsForGaussian(sigma))
        reach += (width - 1) / 2;
    return reach;
}

void ImageFilters::gaussianBlur(QImage& image, double sigma) {
    if (!(sigma >= 0.5) || image.isNull())
        return;
    if (image.format() != QImage::Format_Alpha8 && image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    BoxBlur::apply(image, boxWidthsForGaussian(sigma));
}

QImage ImageFilters::pixelate(const QImage& source, double cellSize, const QPointF& gridOrigin) {
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || !(cellSize >= 1))
        return image;
    const int w = image.width();
    const int h = image.height();
    // Cell boundaries along one axis: every grid line inside (0, length), plus both ends.
    auto boundaries = [cellSize](double origin, int length) {
        std::vector<int> cuts{0};
        const double first = origin - std::floor(origin / cellSize) * cellSize;
        for (double line = first; line < length; line += cellSize) {
            const int cut = static_cast<int>(std::lround(line));
            if (cut > cuts.back() && cut < length)
                cuts.push_back(cut);
        }
        cuts.push_back(length);
        return cuts;
    };
    const std::vector<int> xs = boundaries(gridOrigin.x(), w);
    const std::vector<int> ys = boundaries(gridOrigin.y(), h);
    for (size_t j = 0; j + 1 < ys.size(); ++j) {
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            // Sums of the bytes of the cell's pixels, in memory order (blue, green, red, alpha).
            std::array<std::uint64_t, 4> sum{};
            for (int y = ys[j]; y < ys[j + 1]; ++y) {
                const std::array<std::uint32_t, 4> row = byteSums(
                    reinterpret_cast<const QRgb*>(image.constScanLine(y)) + xs[i], xs[i + 1] - xs[i]);
                for (size_t c = 0; c < 4; ++c)
                    sum[c] += row[c];
            }
            const std::uint64_t count = static_cast<std::uint64_t>(xs[i + 1] - xs[i]) * (ys[j + 1] - ys[j]);
            auto mean = [count](std::uint64_t total) {
                return static_cast<int>((total + count / 2) / count);
            };
            const QRgb average = qRgba(mean(sum[2]), mean(sum[1]), mean(sum[0]), mean(sum[3]));
            for (int y = ys[j]; y < ys[j + 1]; ++y) {
                auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
                std::fill(row + xs[i], row + xs[i + 1], average);
            }
        }
    }
    return image;
}

} // namespace vantorell
