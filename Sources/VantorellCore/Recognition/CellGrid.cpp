#include "VantorellCore/Recognition/CellGrid.h"

#include <QtGlobal>

#include <algorithm>

namespace vantorell {

namespace {

// Below this share of the average ink on the borders of its likeliest grid, text is fixed-pitch.
constexpr double kFixedPitchBorderInk = 0.5;
// Text beside fixed-pitch text is on the same grid below this share on its borders: more than the
// above, since a side of a few words has little ink to tell by.
constexpr double kSameGridBorderInk = 0.65;

qint64 inkOf(const std::vector<int>& counts, int left, int right) {
    qint64 all = 0;
    for (int x = left; x < right; ++x) {
        all += counts[size_t(x)];
    }
    return all;
}

} // namespace

double CellGrid::borderInkShare(const std::vector<int>& counts, int left, int right) const {
    const qint64 all = inkOf(counts, left, right);
    qint64 border = 0;
    int borders = 0;
    for (int x = left + ((phase - left) % pitch + pitch) % pitch; x < right; x += pitch) {
        border += counts[size_t(x)];
        ++borders;
    }
    if (all == 0 || borders == 0) {
        return 1;
    }
    return double(border) * (right - left) / (double(all) * borders);
}

std::pair<CellGrid, double> CellGrid::likeliest(const std::vector<int>& counts, int left, int right,
                                                double rowHeight) {
    std::pair<CellGrid, double> best{{}, 1};
    const qint64 all = inkOf(counts, left, right);
    if (all == 0) {
        return best;
    }
    std::vector<qint64> sums;
    std::vector<int> columns;
    const int widest = std::max(5, int(rowHeight));
    // Fewer than four cells cannot tell a grid from chance.
    for (int pitch = std::max(4, int(0.3 * rowHeight)); pitch <= widest && right - left >= 4 * pitch;
         ++pitch) {
        sums.assign(size_t(pitch), 0);
        columns.assign(size_t(pitch), 0);
        for (int x = left; x < right; ++x) {
            sums[size_t(x % pitch)] += counts[size_t(x)];
            ++columns[size_t(x % pitch)];
        }
        for (int phase = 0; phase < pitch; ++phase) {
            const double share =
                double(sums[size_t(phase)]) * (right - left) / (double(all) * columns[size_t(phase)]);
            if (share < best.second) {
                best = {{pitch, phase}, share};
            }
        }
    }
    return best;
}

bool CellGrid::holdsBoth(const std::vector<int>& counts, std::pair<int, int> left, std::pair<int, int> right,
                         double rowHeight, const std::pair<CellGrid, double>& around) {
    std::pair<CellGrid, double> clearest = around;
    for (const std::pair<int, int>& side : {left, right}) {
        const std::pair<CellGrid, double> own = likeliest(counts, side.first, side.second, rowHeight);
        if (own.second < clearest.second) {
            clearest = own;
        }
    }
    const auto& [grid, share] = clearest;
    if (grid.pitch == 0 || share >= kFixedPitchBorderInk) {
        return false;
    }
    const auto onGrid = [&](const std::pair<int, int>& side) {
        return side.second - side.first < 4 * grid.pitch ||
               grid.borderInkShare(counts, side.first, side.second) < kSameGridBorderInk;
    };
    return onGrid(left) && onGrid(right);
}

} // namespace vantorell
