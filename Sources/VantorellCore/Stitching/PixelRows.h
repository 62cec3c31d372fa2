#pragma once

#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantorell {

// Every pixel of an image's rows, for comparisons that must see what sampled columns miss: two lines
// of text that differ in one digit, a caret, a clock. Rows whose bytes agree compare at the cost of
// one memcmp, which stops at the first byte that differs; others are read pixel by pixel, with a
// tolerance for the small noise of scaled or dithered captures. The rows are the image's own pixels,
// not a copy: a stitch reads frames of tens of megabytes, and copying each into fresh memory cost
// more than all the comparisons made on it.
class PixelRows {
public:
    // A pixel differs when |ΔR| + |ΔG| + |ΔB| exceeds this: a change anyone would see.
    static constexpr int differingAbove = 24;

    // None for an image without pixels.
    static std::optional<PixelRows> of(const QImage& image);
    // `image` in a format whose scan lines are 0xAARRGGBB words with premultiplied colour, converted
    // only when it is not one already; null for an image without pixels.
    static QImage readableForm(const QImage& image);

    int width() const { return width_; }
    int height() const { return height_; }

    // The rows [firstRow, firstRow + rowCount) of this image, sharing its pixels. The range must
    // lie inside the image.
    PixelRows band(int firstRow, int rowCount) const;

    // The pixels of row `rowA` of `a` that differ from those of row `rowB` of `b`, counted up to
    // `limit` (the count stops there). Both must have the same width.
    static int differingPixels(const PixelRows& a, int rowA, const PixelRows& b, int rowB, int limit);
    static bool sameRow(const PixelRows& a, int rowA, const PixelRows& b, int rowB) {
        return differingPixels(a, rowA, b, rowB, 1) == 0;
    }
    static bool pixelsDiffer(QRgb p, QRgb q) {
        return p != q &&
               std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) >
                   differingAbove;
    }

    // Bit i set where p[i] and q[i] differ, for i = 0…3: four pixels told at the cost of one, since
    // frames of noisy captures differ a little in nearly every byte and are read pixel by pixel.
    static unsigned differingOfFour(const QRgb* p, const QRgb* q) {
#if defined(__SSE2__)
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        const __m128i delta = _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
        const __m128i low = _mm_set1_epi32(0xff);
        const __m128i sum = _mm_add_epi32(_mm_and_si128(delta, low),
                                          _mm_add_epi32(_mm_and_si128(_mm_srli_epi32(delta, 8), low),
                                                        _mm_and_si128(_mm_srli_epi32(delta, 16), low)));
        return unsigned(
            _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(sum, _mm_set1_epi32(differingAbove)))));
#else
        return unsigned(pixelsDiffer(p[0], q[0])) | unsigned(pixelsDiffer(p[1], q[1])) << 1 |
               unsigned(pixelsDiffer(p[2], q[2])) << 2 | unsigned(pixelsDiffer(p[3], q[3])) << 3;
#endif
    }

    // `width()` pixels with alpha as the image holds it: compare them with pixelsDiffer, which reads
    // only the colour (an opaque capture may carry 0 or 255 there).
    const QRgb* row(int y) const {
        return reinterpret_cast<const QRgb*>(bits_ + std::size_t(firstRow_ + y) * bytesPerLine_);
    }

private:
    PixelRows() = default;

    // Shares the pixels of the image it was made from (or of its converted form), which stay
    // as they are for as long as this holds them.
    QImage image_;
    const uchar* bits_ = nullptr;
    std::size_t bytesPerLine_ = 0;
    int width_ = 0;
    int height_ = 0;
    int firstRow_ = 0;
};

} // namespace vantorell
