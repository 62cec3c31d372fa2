#include "VantorellCore/Stitching/RowSignatureEstimator.h"

#include "VantorellCore/Stitching/SampledRows.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace vantorell {

namespace {

// Shorter overlaps could never pass the stitcher's check of a shift.
constexpr int kMinimumOverlap = 12;
// Luma levels between the darkest and lightest row an overlap needs before it says anything.
constexpr double kMinimumContrast = 1.0;

std::vector<double> lumaSignature(const SampledRows& rows) {
    std::vector<double> signature(std::size_t(rows.height()));
    const double scale = 1.0 / (1000.0 * rows.columnCount());
    for (int y = 0; y < rows.height(); ++y) {
        const std::uint8_t* pixel = rows.row(y);
        std::int64_t sum = 0;
        for (int c = 0; c < rows.columnCount(); ++c, pixel += 3)
            sum += 299 * pixel[0] + 587 * pixel[1] + 114 * pixel[2];
        signature[std::size_t(y)] = double(sum) * scale;
    }
    return signature;
}

} // namespace

std::optional<double> RowSignatureEstimator::verticalTranslation(const QImage& reference,
                                                                 const QImage& moved) const {
    if (reference.size() != moved.size())
        return std::nullopt;
    const auto referenceRows = SampledRows::of(reference);
    const auto movedRows = SampledRows::of(moved);
    if (!referenceRows || !movedRows)
        return std::nullopt;
    return verticalTranslation(*referenceRows, *movedRows);
}

std::optional<double> RowSignatureEstimator::verticalTranslation(const SampledRows& referenceRows,
                                                                 const SampledRows& movedRows) const {
    if (referenceRows.width() != movedRows.width() || referenceRows.height() != movedRows.height())
        return std::nullopt;
    const std::vector<double> before = lumaSignature(referenceRows);
    const std::vector<double> after = lumaSignature(movedRows);
    const int height = referenceRows.height();
    const int minimumOverlap = std::max(kMinimumOverlap, height / 8);
    if (height < minimumOverlap)
        return std::nullopt;

    // Contrast of the reference's rows from each row to the bottom: the part a shift overlaps.
    std::vector<double> lowest(before.size());
    std::vector<double> highest(before.size());
    for (int y = height - 1; y >= 0; --y) {
        const auto i = std::size_t(y);
        const bool last = y == height - 1;
        lowest[i] = last ? before[i] : std::min(before[i], lowest[i + 1]);
        highest[i] = last ? before[i] : std::max(before[i], highest[i + 1]);
    }

    std::optional<int> bestShift;
    double bestScore = std::numeric_limits<double>::max();
    for (int shift = 0; shift <= height - minimumOverlap; ++shift) {
        if (highest[std::size_t(shift)] - lowest[std::size_t(shift)] < kMinimumContrast)
            continue;
        const int overlap = height - shift;
        // A shift that already differs more than the best one so far is abandoned early.
        const double limit = bestScore * overlap;
        double sum = 0;
        int r = 0;
        for (; r < overlap && sum < limit; ++r)
            sum += std::abs(before[std::size_t(shift + r)] - after[std::size_t(r)]);
        if (r < overlap)
            continue;
        // Near-equal scores keep the earlier shift, whose overlap is longer.
        const double score = sum / overlap;
        if (score < bestScore - 1e-9) {
            bestScore = score;
            bestShift = shift;
        }
    }
    if (!bestShift)
        return std::nullopt;
    return -double(*bestShift);
}

} // namespace vantorell
