#pragma once

#include <QImage>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vantorell {

// The pixels that frame comparisons read: for every row of an image, the premultiplied red, green
// and blue of the sampled columns 0, step, 2·step, … where step is ⌊width / 64⌋ (1 below 64 pixels).
// Comparing only these columns keeps the cost of a row at about 64 pixels whatever the width, and
// sampling a frame once lets every comparison of a stitch share the same samples.
class SampledRows {
public:
    // None for an image without pixels.
    static std::optional<SampledRows> of(const QImage& image);

    static int columnStepFor(int width) { return width < 64 ? 1 : width / 64; }

    int width() const { return width_; }
    int height() const { return height_; }
    int columnCount() const { return columnCount_; }

    // `channelsPerRow()` bytes: R, G, B of each sampled column.
    const std::uint8_t* row(int y) const { return data_->data() + std::size_t(firstRow_ + y) * rowBytes(); }

    // The rows [firstRow, firstRow + rowCount) of this image, sharing its samples. The range must lie
    // inside the image.
    SampledRows band(int firstRow, int rowCount) const;

    // Σ over the sampled columns of |ΔR| + |ΔG| + |ΔB| between row `rowA` of `a` and row `rowB` of
    // `b`; both must have the same width.
    static std::int64_t rowDifference(const SampledRows& a, int rowA, const SampledRows& b, int rowB);

    // The mean pixel difference (|ΔR| + |ΔG| + |ΔB|) / 3 over `rowCount` rows whose differences add
    // up to `differenceSum`, taken with one division so that equal means compare equal.
    double meanPixelDifference(std::int64_t differenceSum, std::int64_t rowCount) const {
        return double(differenceSum) / (3.0 * double(columnCount_) * double(rowCount));
    }

private:
    SampledRows() = default;
    std::size_t rowBytes() const { return std::size_t(columnCount_) * 3; }

    std::shared_ptr<const std::vector<std::uint8_t>> data_;
    int width_ = 0;
    int height_ = 0;
    int columnCount_ = 0;
    int firstRow_ = 0;
};

} // namespace vantorell
