#include "VantorellCore/Rendering/BoxBlur.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantorell {

namespace {

// Rows of bytes: `rows` rows of `bytes` bytes, `stride` apart.
struct Plane {
    std::uint8_t* data;
    qsizetype stride;
    int rows;
    qsizetype bytes;

    std::uint8_t* row(int y) const { return data + qsizetype(y) * stride; }
};

// The rounded mean of a box, (sum + width / 2) / width, as a multiply and a shift. With
// m = ceil(2^k / width) the quotient is exact while sum * (m * width - 2^k) < 2^k; a box's rounded
// sum stays below 256 * width and m * width - 2^k below width, which k = 8 + 2 * bit_width(width)
// covers, and m then fits in 32 bits.
class BoxMean {
public:
    explicit BoxMean(std::uint32_t width)
        : half_(width / 2), shift_(8 + 2 * static_cast<int>(std::bit_width(width))),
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

#if defined(__SSE2__)
// The same mean for boxes narrower than 128 pixels, whose rounded sums fit in sixteen bits: with
// k = max(16, 8 + 2 * bit_width(width)) the bound above still holds and m fits in sixteen bits for
// every odd width from 3 to 127, so eight sums go through one high multiply.
class NarrowBoxMean {
public:
    static bool fits(int width) { return width >= 3 && width < 128; }

    explicit NarrowBoxMean(std::uint32_t width)
        : half_(static_cast<short>(width / 2)),
          shift_(std::max(16, 8 + 2 * static_cast<int>(std::bit_width(width)))),
          multiplier_(static_cast<short>(((std::uint32_t(1) << shift_) + width - 1) / width)) {}

    // The means of eight sums, one per sixteen-bit lane.
    __m128i operator()(__m128i sums) const {
        const __m128i n = _mm_add_epi16(sums, _mm_set1_epi16(half_));
        return _mm_srl_epi16(_mm_mulhi_epu16(n, _mm_set1_epi16(multiplier_)), _mm_cvtsi32_si128(shift_ - 16));
    }

private:
    short half_;
    int shift_;
    short multiplier_;
};

// One round of the byte transposition: row i interleaved with row i + 8.
inline void interleaveRows(const __m128i (&in)[16], __m128i (&out)[16]) {
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        out[2 * i] = _mm_unpacklo_epi8(in[i], in[i + 8]);
        out[2 * i + 1] = _mm_unpackhi_epi8(in[i], in[i + 8]);
    }
}

// Sixteen rows of sixteen bytes, transposed: each round of interleaving rotates the four bits of
// the row and the four of the column by one place, so four rounds swap row and column.
inline void transposeBytes(const std::uint8_t* source, qsizetype stride, const Plane& target,
                           qsizetype firstRow, qsizetype offset) {
    __m128i a[16];
    __m128i b[16];
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i)
        a[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i * stride));
    interleaveRows(a, b);
    interleaveRows(b, a);
    interleaveRows(a, b);
    interleaveRows(b, a);
    std::uint8_t* to = target.row(int(firstRow)) + offset;
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i * target.stride), a[i]);
}

// Four rows of four pixels, transposed.
inline void transposePixels(const std::uint8_t* source, qsizetype stride, const Plane& target,
                            qsizetype firstRow, qsizetype offset) {
    auto load = [&](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i * stride)); };
    const __m128i r0 = load(0);
    const __m128i r1 = load(1);
    const __m128i r2 = load(2);
    const __m128i r3 = load(3);
    const __m128i t0 = _mm_unpacklo_epi32(r0, r1);
    const __m128i t1 = _mm_unpacklo_epi32(r2, r3);
    const __m128i t2 = _mm_unpackhi_epi32(r0, r1);
    const __m128i t3 = _mm_unpackhi_epi32(r2, r3);
    std::uint8_t* to = target.row(int(firstRow)) + offset;
    auto store = [&](int i, __m128i v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i * target.stride), v);
    };
    store(0, _mm_unpacklo_epi64(t0, t1));
    store(1, _mm_unpackhi_epi64(t0, t1));
    store(2, _mm_unpacklo_epi64(t2, t3));
    store(3, _mm_unpackhi_epi64(t2, t3));
}
#else
// Without vector registers: one tile of 16 / `channels` rows, element by element.
void transposeTile(const std::uint8_t* source, qsizetype stride, const Plane& target, qsizetype firstRow,
                   qsizetype offset, int channels) {
    for (int r = 0; r < 16 / channels; ++r)
        for (int x = 0; x < 16 / channels; ++x)
            std::memcpy(target.row(int(firstRow) + x) + offset + r * channels,
                        source + r * stride + x * channels, static_cast<size_t>(channels));
}
#endif

// Writes the 16 / `channels` rows from `source` (`stride` apart) into `target` transposed, in
// elements of `channels` bytes: element x of row r lands in row x of the target as element
// `firstElement + r`. Whole tiles of sixteen bytes are moved, so both sides are padded to them.
void transposeInto(const std::uint8_t* source, qsizetype stride, qsizetype bytes, const Plane& target,
                   int firstElement, int channels) {
    const qsizetype offset = qsizetype(firstElement) * channels;
    for (qsizetype done = 0; done < bytes; done += 16) {
#if defined(__SSE2__)
        if (channels == 1)
            transposeBytes(source + done, stride, target, done, offset);
        else
            transposePixels(source + done, stride, target, done / 4, offset);
#else
        transposeTile(source + done, stride, target, done / channels, offset, channels);
#endif
    }
}

// Memory of one blur, kept per thread: every shadow and redaction blurs, and fresh memory each
// time costs more than the blur itself.
struct Scratch {
    std::vector<std::uint8_t> picture;
    std::vector<std::uint8_t> transposed;
    std::vector<std::uint8_t> block;
    std::vector<std::uint16_t> narrowSums;
    std::vector<std::uint32_t> sums;
};

qsizetype paddedToTile(qsizetype bytes) {
    return (bytes + 15) / 16 * 16;
}

// A plane of `rows` rows of `bytes` bytes in `store`, with room for the whole tiles that are
// transposed into and out of it.
Plane paddedPlane(std::vector<std::uint8_t>& store, int rows, qsizetype bytes, int channels) {
    const qsizetype stride = paddedToTile(bytes);
    const qsizetype allocatedRows = paddedToTile(qsizetype(rows) * channels) / channels;
    store.resize(static_cast<size_t>(stride * allocatedRows));
    return Plane{store.data(), stride, rows, bytes};
}

// One box pass of `radius` down the columns of `source`, written transposed into `target` (see
// transposeInto). Each column keeps a running sum slid down the rows; the first window is counted
// in closed form, so a radius far beyond the image costs nothing. The padding columns are slid
// like the others; what they hold lands in the target's padding.
template <class Sum>
void columnPass(const Plane& source, const Plane& target, int radius, int channels, std::vector<Sum>& sums,
                std::vector<std::uint8_t>& block) {
    const std::uint32_t width = 2 * std::uint32_t(radius) + 1;
    const BoxMean mean(width);
    const int last = source.rows - 1;
    const int inside = std::min(radius, last);
    const qsizetype bytes = paddedToTile(source.bytes);

    sums.resize(static_cast<size_t>(bytes));
    Sum* sum = sums.data();
    const std::uint8_t* first = source.row(0);
    const std::uint8_t* final = source.row(last);
    for (qsizetype k = 0; k < bytes; ++k)
        sum[k] = static_cast<Sum>(std::uint32_t(radius + 1) * first[k] +
                                  std::uint32_t(radius - inside) * final[k]);
    for (int y = 1; y <= inside; ++y) {
        const std::uint8_t* row = source.row(y);
        for (qsizetype k = 0; k < bytes; ++k)
            sum[k] = static_cast<Sum>(sum[k] + row[k]);
    }

    // Rows wait in a block until there are enough for whole transposed tiles.
    const int blockRows = 16 / channels;
    block.resize(static_cast<size_t>(bytes * blockRows));
    int filled = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    auto widened = [zero](const std::uint8_t* bytes16, bool high) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes16));
        return high ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero);
    };
#endif
    for (int y = 0; y <= last; ++y) {
        std::uint8_t* out = block.data() + filled * bytes;
        const std::uint8_t* entering = source.row(std::min(y + radius + 1, last));
        const std::uint8_t* leaving = source.row(std::max(y - radius, 0));
#if defined(__SSE2__)
        if constexpr (sizeof(Sum) == 2) {
            const NarrowBoxMean narrow(width);
            for (qsizetype k = 0; k < bytes; k += 16) {
                auto* lanes = reinterpret_cast<__m128i*>(sum + k);
                const __m128i s[2] = {_mm_loadu_si128(lanes), _mm_loadu_si128(lanes + 1)};
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                                 _mm_packus_epi16(narrow(s[0]), narrow(s[1])));
                for (int i = 0; i < 2; ++i) {
                    const __m128i change =
                        _mm_sub_epi16(widened(entering + k, i == 1), widened(leaving + k, i == 1));
                    _mm_storeu_si128(lanes + i, _mm_add_epi16(s[i], change));
                }
            }
        } else {
            for (qsizetype k = 0; k < bytes; k += 16) {
                auto* lanes = reinterpret_cast<__m128i*>(sum + k);
                __m128i s[4];
                for (int i = 0; i < 4; ++i)
                    s[i] = _mm_loadu_si128(lanes + i);
                const __m128i low = _mm_packs_epi32(mean(s[0]), mean(s[1]));
                const __m128i high = _mm_packs_epi32(mean(s[2]), mean(s[3]));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(low, high));
                for (int i = 0; i < 4; ++i) {
                    const __m128i in = widened(entering + k, i >= 2);
                    const __m128i away = widened(leaving + k, i >= 2);
                    const __m128i change =
                        i % 2 == 0
                            ? _mm_sub_epi32(_mm_unpacklo_epi16(in, zero), _mm_unpacklo_epi16(away, zero))
                            : _mm_sub_epi32(_mm_unpackhi_epi16(in, zero), _mm_unpackhi_epi16(away, zero));
                    _mm_storeu_si128(lanes + i, _mm_add_epi32(s[i], change));
                }
            }
        }
#else
        for (qsizetype k = 0; k < bytes; ++k) {
            out[k] = mean(sum[k]);
            sum[k] = static_cast<Sum>(sum[k] + entering[k] - leaving[k]);
        }
#endif
        // A last, partial block moves whole tiles too: its stale rows land in the target's padding.
        if (++filled == blockRows || y == last) {
            transposeInto(block.data(), bytes, source.bytes, target, y + 1 - filled, channels);
            filled = 0;
        }
    }
}

void transposeAll(const Plane& source, const Plane& target, int channels) {
    for (int y = 0; y < source.rows; y += 16 / channels)
        transposeInto(source.row(y), source.stride, source.bytes, target, y, channels);
}

} // namespace

void BoxBlur::apply(QImage& image, std::span<const int> widths) {
    if (image.isNull() || widths.empty())
        return;
    const int channels = image.format() == QImage::Format_Alpha8 ? 1 : 4;
    const int w = image.width();
    const int h = image.height();
    const qsizetype rowBytes = qsizetype(w) * channels;

    // The work happens in two padded copies, one the transpose of the other, so that every
    // transposition moves whole tiles. Each sweep reads down the columns of one and writes the
    // other.
    thread_local Scratch scratch;
    const Plane picture = paddedPlane(scratch.picture, h, rowBytes, channels);
    const Plane transposed = paddedPlane(scratch.transposed, w, qsizetype(h) * channels, channels);
    for (int y = 0; y < h; ++y)
        std::memcpy(picture.row(y), image.constScanLine(y), static_cast<size_t>(rowBytes));

    transposeAll(picture, transposed, channels);
    for (const int width : widths) {
        // A box one pixel wide gives every byte back as it is.
        if (width <= 1)
            continue;
        const int radius = (width - 1) / 2;
#if defined(__SSE2__)
        if (NarrowBoxMean::fits(width)) {
            columnPass(transposed, picture, radius, channels, scratch.narrowSums, scratch.block);
            columnPass(picture, transposed, radius, channels, scratch.narrowSums, scratch.block);
            continue;
        }
#endif
        columnPass(transposed, picture, radius, channels, scratch.sums, scratch.block);
        columnPass(picture, transposed, radius, channels, scratch.sums, scratch.block);
    }
    transposeAll(transposed, picture, channels);

    for (int y = 0; y < h; ++y)
        std::memcpy(image.scanLine(y), picture.row(y), static_cast<size_t>(rowBytes));
    for (std::vector<std::uint8_t>* store : {&scratch.picture, &scratch.transposed}) {
        if (store->size() > (std::size_t(16) << 20)) {
            store->clear();
            store->shrink_to_fit();
        }
    }
}

} // namespace vantorell
