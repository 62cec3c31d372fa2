#include "VantorellCore/Rendering/ImageFilters.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantorell {

namespace {

// Widest box a pass uses; a larger sigma blurs like the one that reaches it. Far beyond any image
// side, and small enough that the sums and reciprocals below stay exact in 32 bits.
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

// The rounded mean of a box, (sum + width / 2) / width, as a multiply and a shift. With
// m = ceil(2^k / width) the quotient is exact while sum * width < 2^k; a box's rounded sum stays
// below 256 * width, which k = 8 + 2 * bit_width(width) covers, and m then fits in 32 bits.
class BoxMean {
public:
    explicit BoxMean(std::uint32_t width)
        : half_(width / 2), shift_(8 + 2 * std::bit_width(width)),
          multiplier_(static_cast<std::uint32_t>(((std::uint64_t(1) << shift_) + width - 1) / width)) {}

    std::uint8_t operator()(std::uint32_t sum) const {
        return static_cast<std::uint8_t>((std::uint64_t(sum + half_) * multiplier_) >> shift_);
    }

#if defined(__SSE2__)
    // The means of four sums at once, each in the low byte of its lane.
    __m128i operator()(__m128i sums) const {
        const __m128i n = _mm_add_epi32(sums, _mm_set1_epi32(static_cast<int>(half_)));
        const __m128i m = _mm_set1_epi32(static_cast<int>(multiplier_));
        const __m128i shift = _mm_cvtsi32_si128(shift_);
        const __m128i even = _mm_srl_epi64(_mm_mul_epu32(n, m), shift);
        const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(n, 32), m), shift);
        return _mm_or_si128(even, _mm_slli_epi64(odd, 32));
    }
#endif

private:
    std::uint32_t half_;
    int shift_;
    std::uint32_t multiplier_;
};

// One horizontal box pass of `radius` over one row of `count` pixels of `Channels` bytes, edges
// clamped. The first sum is counted in closed form, so a radius far beyond the row costs nothing.
template <int Channels>
void boxRow(const std::uint8_t* in, std::uint8_t* out, int count, int radius, const BoxMean& mean) {
    std::uint32_t sums[Channels];
    const int last = count - 1;
    const int inside = std::min(radius, last);
    for (int c = 0; c < Channels; ++c) {
        std::uint32_t sum =
            std::uint32_t(radius + 1) * in[c] + std::uint32_t(radius - inside) * in[last * Channels + c];
        for (int i = 1; i <= inside; ++i)
            sum += in[i * Channels + c];
        sums[c] = sum;
    }
#if defined(__SSE2__)
    if constexpr (Channels == 4) {
        // The four channels of a pixel side by side in one register.
        const __m128i zero = _mm_setzero_si128();
        auto widen = [zero](const std::uint8_t* pixel) {
            std::int32_t bytes;
            std::memcpy(&bytes, pixel, 4);
            return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
        };
        __m128i sum = _mm_setr_epi32(static_cast<int>(sums[0]), static_cast<int>(sums[1]),
                                     static_cast<int>(sums[2]), static_cast<int>(sums[3]));
        for (int i = 0; i < count; ++i) {
            const __m128i means = mean(sum);
            const std::int32_t pixel =
                _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(means, zero), zero));
            std::memcpy(out + i * 4, &pixel, 4);
            sum = _mm_add_epi32(sum, _mm_sub_epi32(widen(in + std::min(i + radius + 1, last) * 4),
                                                   widen(in + std::max(i - radius, 0) * 4)));
        }
        return;
    }
#endif
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* entering = in + std::min(i + radius + 1, last) * Channels;
        const std::uint8_t* leaving = in + std::max(i - radius, 0) * Channels;
        for (int c = 0; c < Channels; ++c) {
            out[i * Channels + c] = mean(sums[c]);
            sums[c] += std::uint32_t(entering[c]) - leaving[c];
        }
    }
}

// One box pass along both axes: the horizontal pass writes into `scratch`, the vertical one reads
// it back into the image. The vertical pass slides a running sum per column down the rows, so it
// reads row by row like the horizontal one.
void boxBlur(QImage& image, int radius, int channels, std::vector<std::uint8_t>& scratch,
             std::vector<std::uint32_t>& sums) {
    const int w = image.width();
    const int h = image.height();
    const qsizetype stride = image.bytesPerLine();
    const qsizetype rowBytes = qsizetype(w) * channels;
    uchar* bits = image.bits();
    const BoxMean mean(static_cast<std::uint32_t>(2 * radius + 1));

    scratch.resize(static_cast<size_t>(rowBytes) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        if (channels == 4)
            boxRow<4>(bits + y * stride, scratch.data() + y * rowBytes, w, radius, mean);
        else
            boxRow<1>(bits + y * stride, scratch.data() + y * rowBytes, w, radius, mean);
    }

    const int last = h - 1;
    const int inside = std::min(radius, last);
    auto row = [&](int y) { return scratch.data() + qsizetype(std::clamp(y, 0, last)) * rowBytes; };
    sums.assign(static_cast<size_t>(rowBytes), 0);
    std::uint32_t* sum = sums.data();
    const std::uint8_t* first = row(0);
    const std::uint8_t* final = row(last);
    for (qsizetype k = 0; k < rowBytes; ++k)
        sum[k] = std::uint32_t(radius + 1) * first[k] + std::uint32_t(radius - inside) * final[k];
    for (int y = 1; y <= inside; ++y) {
        const std::uint8_t* source = row(y);
        for (qsizetype k = 0; k < rowBytes; ++k)
            sum[k] += source[k];
    }
    for (int y = 0; y < h; ++y) {
        uchar* out = bits + y * stride;
        const std::uint8_t* entering = row(y + radius + 1);
        const std::uint8_t* leaving = row(y - radius);
        qsizetype k = 0;
#if defined(__SSE2__)
        // Sixteen columns at a time; the rest one by one below.
        const __m128i zero = _mm_setzero_si128();
        for (; k + 16 <= rowBytes; k += 16) {
            auto* lanes = reinterpret_cast<__m128i*>(sum + k);
            __m128i s[4];
            for (int i = 0; i < 4; ++i)
                s[i] = _mm_loadu_si128(lanes + i);
            const __m128i low = _mm_packs_epi32(mean(s[0]), mean(s[1]));
            const __m128i high = _mm_packs_epi32(mean(s[2]), mean(s[3]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(low, high));
            const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entering + k));
            const __m128i away = _mm_loadu_si128(reinterpret_cast<const __m128i*>(leaving + k));
            const __m128i in16[2] = {_mm_unpacklo_epi8(in, zero), _mm_unpackhi_epi8(in, zero)};
            const __m128i away16[2] = {_mm_unpacklo_epi8(away, zero), _mm_unpackhi_epi8(away, zero)};
            for (int i = 0; i < 4; ++i) {
                const __m128i a = i % 2 == 0 ? _mm_unpacklo_epi16(in16[i / 2], zero)
                                             : _mm_unpackhi_epi16(in16[i / 2], zero);
                const __m128i b = i % 2 == 0 ? _mm_unpacklo_epi16(away16[i / 2], zero)
                                             : _mm_unpackhi_epi16(away16[i / 2], zero);
                _mm_storeu_si128(lanes + i, _mm_add_epi32(s[i], _mm_sub_epi32(a, b)));
            }
        }
#endif
        for (; k < rowBytes; ++k) {
            out[k] = mean(sum[k]);
            sum[k] += std::uint32_t(entering[k]) - leaving[k];
        }
    }
}

} // namespace

void ImageFilters::gaussianBlur(QImage& image, double sigma) {
    if (!(sigma >= 0.5) || image.isNull())
        return;
    if (image.format() != QImage::Format_Alpha8 && image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int channels = image.format() == QImage::Format_Alpha8 ? 1 : 4;
    // Kept per thread: every shadow and redaction blurs, and fresh memory each time costs more than
    // the blur itself. A buffer grown for a huge region is let go again below.
    thread_local std::vector<std::uint8_t> scratch;
    thread_local std::vector<std::uint32_t> sums;
    for (int width : boxWidthsForGaussian(sigma))
        boxBlur(image, (width - 1) / 2, channels, scratch, sums);
    if (scratch.size() > (std::size_t(16) << 20)) {
        scratch.clear();
        scratch.shrink_to_fit();
    }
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
            std::array<std::uint64_t, 4> sum{};
            for (int y = ys[j]; y < ys[j + 1]; ++y) {
                const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                for (int x = xs[i]; x < xs[i + 1]; ++x) {
                    sum[0] += qRed(row[x]);
                    sum[1] += qGreen(row[x]);
                    sum[2] += qBlue(row[x]);
                    sum[3] += qAlpha(row[x]);
                }
            }
            const std::uint64_t count = static_cast<std::uint64_t>(xs[i + 1] - xs[i]) * (ys[j + 1] - ys[j]);
            auto mean = [count](std::uint64_t total) {
                return static_cast<int>((total + count / 2) / count);
            };
            const QRgb average = qRgba(mean(sum[0]), mean(sum[1]), mean(sum[2]), mean(sum[3]));
            for (int y = ys[j]; y < ys[j + 1]; ++y) {
                auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
                std::fill(row + xs[i], row + xs[i + 1], average);
            }
        }
    }
    return image;
}

} // namespace vantorell
