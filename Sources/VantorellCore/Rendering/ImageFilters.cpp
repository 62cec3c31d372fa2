#include "VantorellCore/Rendering/ImageFilters.h"

#include "VantorellCore/Rendering/BoxBlur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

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

} // namespace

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
