#include "VantorellCore/Rendering/ImageFilters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vantorell {

namespace {

// Widths of three box passes whose combination approximates a Gaussian of `sigma`.
std::array<int, 3> boxWidthsForGaussian(double sigma) {
    constexpr int passes = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / passes + 1.0);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    lower = std::max(lower, 1);
    const int upper = lower + 2;
    const double m = (12.0 * sigma * sigma - passes * lower * lower - 4.0 * passes * lower - 3.0 * passes) /
                     (-4.0 * lower - 4.0);
    const int lowerCount = std::clamp(static_cast<int>(std::lround(m)), 0, passes);
    std::array<int, 3> widths{};
    for (int i = 0; i < passes; ++i)
        widths[static_cast<size_t>(i)] = i < lowerCount ? lower : upper;
    return widths;
}

// One horizontal box pass of `radius` over one row of `count` pixels of `channels` bytes, edges
// clamped.
void boxRow(const std::uint8_t* in, std::uint8_t* out, int count, int channels, int radius) {
    const int width = 2 * radius + 1;
    for (int c = 0; c < channels; ++c) {
        auto at = [&](int index) -> int { return in[std::clamp(index, 0, count - 1) * channels + c]; };
        std::int64_t sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += at(i);
        for (int i = 0; i < count; ++i) {
            out[i * channels + c] = static_cast<std::uint8_t>((sum + width / 2) / width);
            sum += at(i + radius + 1) - at(i - radius);
        }
    }
}

// One box pass along both axes. The vertical pass slides a running sum per column down the rows,
// so it reads the image row by row like the horizontal one.
void boxBlur(QImage& image, int radius, int channels) {
    const int w = image.width();
    const int h = image.height();
    const qsizetype stride = image.bytesPerLine();
    const qsizetype rowBytes = qsizetype(w) * channels;
    uchar* bits = image.bits();
    thread_local std::vector<std::uint8_t> line;
    line.resize(static_cast<size_t>(rowBytes));
    for (int y = 0; y < h; ++y) {
        uchar* row = bits + y * stride;
        std::copy(row, row + rowBytes, line.begin());
        boxRow(line.data(), row, w, channels, radius);
    }

    const int width = 2 * radius + 1;
    // Kept per thread: every shadow and redaction blurs, and fresh memory each time costs more than
    // the blur itself. A buffer grown for a huge region is let go again below.
    thread_local std::vector<std::uint8_t> source;
    source.resize(static_cast<size_t>(rowBytes) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        std::copy(bits + y * stride, bits + y * stride + rowBytes, source.begin() + y * rowBytes);
    auto sourceRow = [&](int y) { return source.data() + qsizetype(std::clamp(y, 0, h - 1)) * rowBytes; };
    std::vector<std::int64_t> sums(static_cast<size_t>(rowBytes), 0);
    for (int i = -radius; i <= radius; ++i) {
        const std::uint8_t* row = sourceRow(i);
        for (qsizetype k = 0; k < rowBytes; ++k)
            sums[static_cast<size_t>(k)] += row[k];
    }
    for (int y = 0; y < h; ++y) {
        uchar* out = bits + y * stride;
        const std::uint8_t* entering = sourceRow(y + radius + 1);
        const std::uint8_t* leaving = sourceRow(y - radius);
        for (qsizetype k = 0; k < rowBytes; ++k) {
            std::int64_t& sum = sums[static_cast<size_t>(k)];
            out[k] = static_cast<std::uint8_t>((sum + width / 2) / width);
            sum += entering[k] - leaving[k];
        }
    }
    if (source.size() > (std::size_t(16) << 20)) {
        source.clear();
        source.shrink_to_fit();
    }
}

} // namespace

void ImageFilters::gaussianBlur(QImage& image, double sigma) {
    if (!(sigma >= 0.5) || image.isNull())
        return;
    if (image.format() != QImage::Format_Alpha8 && image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int channels = image.format() == QImage::Format_Alpha8 ? 1 : 4;
    for (int width : boxWidthsForGaussian(sigma))
        boxBlur(image, (width - 1) / 2, channels);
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
