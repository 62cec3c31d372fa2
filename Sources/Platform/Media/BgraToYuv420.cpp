#include "Platform/Media/BgraToYuv420.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantorell::platform {

namespace {

// BT.709 in fixed point of 15 bits: luma scaled to 16-235, colour to 16-240. Each colour row sums to
// zero, so grey has no colour.
constexpr int kLumaB = 2032;
constexpr int kLumaG = 20127;
constexpr int kLumaR = 5983;
constexpr int kBlueB = 14392;
constexpr int kBlueG = -11094;
constexpr int kBlueR = -3298;
constexpr int kRedB = -1320;
constexpr int kRedG = -13072;
constexpr int kRedR = 14392;
constexpr int kShift = 15;
// Luma's offset of 16, and half of its last bit for rounding.
constexpr int kLumaOffset = (16 << kShift) + (1 << (kShift - 1));
// Colour is taken from the sum of four pixels: two more bits.
constexpr int kColourShift = kShift + 2;
constexpr int kColourOffset = (128 << kColourShift) + (1 << (kColourShift - 1));

std::uint8_t luma(const std::uint8_t* bgra) {
    return std::uint8_t((kLumaB * bgra[0] + kLumaG * bgra[1] + kLumaR * bgra[2] + kLumaOffset) >> kShift);
}

// The colour samples of the 2x2 pixels at `top` and `bottom`.
void colour(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* blue, std::uint8_t* red) {
    const int b = top[0] + top[4] + bottom[0] + bottom[4];
    const int g = top[1] + top[5] + bottom[1] + bottom[5];
    const int r = top[2] + top[6] + bottom[2] + bottom[6];
    *blue = std::uint8_t((kBlueB * b + kBlueG * g + kBlueR * r + kColourOffset) >> kColourShift);
    *red = std::uint8_t((kRedB * b + kRedG * g + kRedR * r + kColourOffset) >> kColourShift);
}

#if defined(__SSE2__)
// The weighted sums of four pixels whose channels are 16 bits wide, two pixels in each of `low` and
// `high`, by `weights` (B, G, R, 0 twice): four 32-bit sums in pixel order.
__m128i weighted(__m128i low, __m128i high, __m128i weights) {
    const __m128 a = _mm_castsi128_ps(_mm_madd_epi16(low, weights));
    const __m128 b = _mm_castsi128_ps(_mm_madd_epi16(high, weights));
    return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))),
                         _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
}

// Eight 32-bit values, shifted down, as eight bytes.
__m128i narrowed(__m128i first, __m128i second, __m128i offset, int shift) {
    const __m128i a = _mm_sra_epi32(_mm_add_epi32(first, offset), _mm_cvtsi32_si128(shift));
    const __m128i b = _mm_sra_epi32(_mm_add_epi32(second, offset), _mm_cvtsi32_si128(shift));
    const __m128i words = _mm_packs_epi32(a, b);
    return _mm_packus_epi16(words, words);
}

// The channel sums of each 2x2 block of four pixels of `top` and `bottom` (16 bits each): blocks
// of pixels 0-1 and 2-3.
__m128i blockSums(__m128i top, __m128i bottom) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_add_epi16(_mm_unpacklo_epi8(top, zero), _mm_unpacklo_epi8(bottom, zero));
    const __m128i high = _mm_add_epi16(_mm_unpackhi_epi8(top, zero), _mm_unpackhi_epi8(bottom, zero));
    return _mm_unpacklo_epi64(_mm_add_epi16(low, _mm_srli_si128(low, 8)),
                              _mm_add_epi16(high, _mm_srli_si128(high, 8)));
}

// Eight pixels of two rows at a time; returns how many pixels of the row it converted.
int convertPairSimd(const std::uint8_t* top, const std::uint8_t* bottom, int width, std::uint8_t* lumaTop,
                    std::uint8_t* lumaBottom, std::uint8_t* blue, std::uint8_t* red) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lumaWeights = _mm_setr_epi16(kLumaB, kLumaG, kLumaR, 0, kLumaB, kLumaG, kLumaR, 0);
    const __m128i blueWeights = _mm_setr_epi16(kBlueB, kBlueG, kBlueR, 0, kBlueB, kBlueG, kBlueR, 0);
    const __m128i redWeights = _mm_setr_epi16(kRedB, kRedG, kRedR, 0, kRedB, kRedG, kRedR, 0);
    const __m128i lumaOffset = _mm_set1_epi32(kLumaOffset);
    const __m128i colourOffset = _mm_set1_epi32(kColourOffset);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m128i top0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + x * 4));
        const __m128i top1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + x * 4 + 16));
        const __m128i bottom0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + x * 4));
        const __m128i bottom1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + x * 4 + 16));
        const auto storeLuma = [&](__m128i first, __m128i second, std::uint8_t* out) {
            const __m128i sums0 =
                weighted(_mm_unpacklo_epi8(first, zero), _mm_unpackhi_epi8(first, zero), lumaWeights);
            const __m128i sums1 =
                weighted(_mm_unpacklo_epi8(second, zero), _mm_unpackhi_epi8(second, zero), lumaWeights);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), narrowed(sums0, sums1, lumaOffset, kShift));
        };
        storeLuma(top0, top1, lumaTop + x);
        storeLuma(bottom0, bottom1, lumaBottom + x);
        const __m128i blocks0 = blockSums(top0, bottom0);
        const __m128i blocks1 = blockSums(top1, bottom1);
        const __m128i blueSums = weighted(blocks0, blocks1, blueWeights);
        const __m128i redSums = weighted(blocks0, blocks1, redWeights);
        const int blueBytes = _mm_cvtsi128_si32(narrowed(blueSums, blueSums, colourOffset, kColourShift));
        const int redBytes = _mm_cvtsi128_si32(narrowed(redSums, redSums, colourOffset, kColourShift));
        std::memcpy(blue + x / 2, &blueBytes, 4);
        std::memcpy(red + x / 2, &redBytes, 4);
    }
    return x;
}
#endif

} // namespace

void convertBgraToYuv420(const QImage& image, int firstRow, int endRow, AVFrame* frame) {
    const int width = image.width();
    for (int y = firstRow; y + 1 < endRow; y += 2) {
        const auto* top = image.constScanLine(y);
        const auto* bottom = image.constScanLine(y + 1);
        std::uint8_t* lumaTop = frame->data[0] + std::ptrdiff_t(y) * frame->linesize[0];
        std::uint8_t* lumaBottom = lumaTop + frame->linesize[0];
        std::uint8_t* blue = frame->data[1] + std::ptrdiff_t(y / 2) * frame->linesize[1];
        std::uint8_t* red = frame->data[2] + std::ptrdiff_t(y / 2) * frame->linesize[2];
        int x = 0;
#if defined(__SSE2__)
        x = convertPairSimd(top, bottom, width, lumaTop, lumaBottom, blue, red);
#endif
        for (; x + 1 < width; x += 2) {
            lumaTop[x] = luma(top + x * 4);
            lumaTop[x + 1] = luma(top + x * 4 + 4);
            lumaBottom[x] = luma(bottom + x * 4);
            lumaBottom[x + 1] = luma(bottom + x * 4 + 4);
            colour(top + x * 4, bottom + x * 4, blue + x / 2, red + x / 2);
        }
    }
}

} // namespace vantorell::platform
