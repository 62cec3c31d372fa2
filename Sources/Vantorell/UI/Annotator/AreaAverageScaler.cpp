#include "Vantorell/UI/Annotator/AreaAverageScaler.h"

#include "VantorellCore/Support/PoolThread.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vantorell {

namespace {

// Weights of one side sum to this; products stay within 32 bits (see scaleInto).
constexpr int kWeightBits = 14;
constexpr quint32 kWeightOne = 1u << kWeightBits;
// Bits dropped from the vertical sums before the horizontal pass.
constexpr int kVerticalShift = 6;

// For every pixel of a side of `length` shrunk from `sourceLength`: the first source pixel it
// covers and the weights of the source pixels from there on.
struct Footprints {
    std::vector<int> first;
    std::vector<int> offset;
    std::vector<quint32> weights;

    int count(int i) const { return offset[size_t(i) + 1] - offset[size_t(i)]; }
    const quint32* weightsOf(int i) const { return weights.data() + offset[size_t(i)]; }
};

// Pixel i covers [i * sourceLength, (i + 1) * sourceLength) in units of 1 / length; source pixel j
// covers [j * length, (j + 1) * length). Each weight is the overlap's share, rounded so that every
// pixel's weights sum to exactly kWeightOne.
Footprints footprintsFor(int sourceLength, int length, int from, int to) {
    Footprints result;
    result.offset.push_back(0);
    const qint64 span = sourceLength;
    for (int i = from; i < to; ++i) {
        const qint64 begin = qint64(i) * span;
        const qint64 end = begin + span;
        const int firstSource = int(begin / length);
        const int lastSource = int((end - 1) / length);
        result.first.push_back(firstSource);
        quint32 total = 0;
        size_t largest = result.weights.size();
        for (int j = firstSource; j <= lastSource; ++j) {
            const qint64 overlap =
                std::min(end, qint64(j + 1) * length) - std::max(begin, qint64(j) * length);
            const auto weight = quint32((overlap * kWeightOne) / span);
            if (result.weights.size() == largest || weight > result.weights[largest])
                largest = result.weights.size();
            result.weights.push_back(weight);
            total += weight;
        }
        result.weights[largest] += kWeightOne - total;
        result.offset.push_back(int(result.weights.size()));
    }
    return result;
}

} // namespace

bool AreaAverageScaler::canScale(const QImage& source, QSize size) {
    const QImage::Format format = source.format();
    const bool supported = format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGB32;
    return supported && !source.isNull() && size.width() >= 1 && size.height() >= 1 &&
           size.width() <= source.width() && size.height() <= source.height();
}

QRect AreaAverageScaler::areaDependingOn(QSize sourceSize, QSize size, const QRect& changed) {
    if (changed.isEmpty())
        return {};
    // Pixel i depends on source pixel j when [i * S, (i + 1) * S) meets [j * L, (j + 1) * L).
    const auto first = [](int sourceIndex, int sourceLength, int length) {
        return int(qint64(sourceIndex) * length / sourceLength);
    };
    const auto end = [](int sourceEnd, int sourceLength, int length) {
        return int((qint64(sourceEnd) * length + sourceLength - 1) / sourceLength);
    };
    const int left = first(changed.left(), sourceSize.width(), size.width());
    const int top = first(changed.top(), sourceSize.height(), size.height());
    const int right =
        std::min(size.width(), end(changed.left() + changed.width(), sourceSize.width(), size.width()));
    const int bottom =
        std::min(size.height(), end(changed.top() + changed.height(), sourceSize.height(), size.height()));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

namespace {

// Adds `count` bytes times `weight` to `sums`. Blocks of 16 are summed in loops of a fixed length
// over memory that does not overlap, which the compiler turns into vector code.
void accumulate(quint32* __restrict sums, const uchar* __restrict bytes, quint16 weight, size_t count) {
    constexpr size_t block = 16;
    size_t c = 0;
    for (; c + block <= count; c += block) {
        for (size_t i = 0; i < block; ++i)
            sums[c + i] += quint32(quint16(bytes[c + i])) * quint32(weight);
    }
    for (; c < count; ++c)
        sums[c] += quint32(quint16(bytes[c])) * quint32(weight);
}

// Rows of the result shrunk on one thread: `rows` and `columns` are the footprints of `area`.
void scaleStrip(const QImage& source, const Footprints& rows, const Footprints& columns, const QRect& area,
                int firstRow, int endRow, uchar* target, qsizetype bytesPerLine) {
    const int sourceLeft = columns.first.front();
    const int sourceRight = columns.first.back() + columns.count(area.width() - 1);
    const size_t channels = size_t(sourceRight - sourceLeft) * 4;
    std::vector<quint32> sums(channels);
    std::vector<quint16> column(channels);
    for (int y = firstRow; y < endRow; ++y) {
        // Down: each source row's bytes times its weight, at most 255 * 2^14 per sum.
        std::fill(sums.begin(), sums.end(), 0u);
        const quint32* weights = rows.weightsOf(y);
        for (int k = 0; k < rows.count(y); ++k) {
            const uchar* line = source.constScanLine(rows.first[size_t(y)] + k) + size_t(sourceLeft) * 4;
            // 16 bits hold a weight; bytes times 16-bit weights are what vector units multiply.
            const auto weight = quint16(weights[k]);
            accumulate(sums.data(), line, weight, channels);
        }
        for (size_t c = 0; c < channels; ++c)
            column[c] = quint16((sums[c] + (1u << (kVerticalShift - 1))) >> kVerticalShift);
        // Across: at most 2^16 * 2^14 per sum.
        uchar* out = target + (area.top() + y) * bytesPerLine + qsizetype(area.left()) * 4;
        for (int x = 0; x < area.width(); ++x) {
            const quint16* pixel = column.data() + size_t(columns.first[size_t(x)] - sourceLeft) * 4;
            const quint32* across = columns.weightsOf(x);
            quint32 sum[4] = {0, 0, 0, 0};
            for (int k = 0; k < columns.count(x); ++k) {
                for (int c = 0; c < 4; ++c)
                    sum[c] += quint32(pixel[size_t(k) * 4 + size_t(c)]) * across[k];
            }
            constexpr int shift = kWeightBits * 2 - kVerticalShift;
            for (int c = 0; c < 4; ++c)
                out[size_t(x) * 4 + size_t(c)] = uchar((sum[c] + (1u << (shift - 1))) >> shift);
        }
    }
}

} // namespace

void AreaAverageScaler::scaleInto(const QImage& source, QSize size, const QRect& area, uchar* target,
                                  qsizetype bytesPerLine) {
    if (area.isEmpty())
        return;
    const Footprints columns =
        footprintsFor(source.width(), size.width(), area.left(), area.left() + area.width());
    const Footprints rows =
        footprintsFor(source.height(), size.height(), area.top(), area.top() + area.height());
    // Strips of rows, enough for the pool's threads to share.
    constexpr int stripHeight = 16;
    const int strips = (area.height() + stripHeight - 1) / stripHeight;
    PoolThread::forEach(strips, [&](qsizetype strip) {
        const int first = int(strip) * stripHeight;
        scaleStrip(source, rows, columns, area, first, std::min(area.height(), first + stripHeight), target,
                   bytesPerLine);
    });
}

QImage AreaAverageScaler::scaled(const QImage& source, QSize size) {
    QImage result(size, source.format());
    if (!result.isNull())
        scaleInto(source, size, QRect(QPoint(0, 0), size), result.bits(), result.bytesPerLine());
    return result;
}

} // namespace vantorell
