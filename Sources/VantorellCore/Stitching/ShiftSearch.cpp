#include "VantorellCore/Stitching/ShiftSearch.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace vantorell {

namespace {

// The differing pixels of the page below which another shift comes close to the one that matches.
constexpr int kMinimumEvidence = 8;
// Separate runs of changed rows from which a column is taken for part of the scrolling page.
constexpr int kPageColumnRuns = 3;
// Columns read together: one cache line of pixels. Past this many blocks read one by one, every
// column is read at once, row by row.
constexpr int kColumnBlock = 16;
constexpr int kColumnBlocksReadAlone = 8;

// Two sampled pixels, each its R, G and B, told apart as PixelRows::pixelsDiffer tells the pixels.
bool sampledPixelsDiffer(const std::uint8_t* p, const std::uint8_t* q) {
    return std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > PixelRows::differingAbove;
}

} // namespace

bool ShiftSearch::ColumnChanges::ofThePage(int height) const {
    const bool fewRuns = runs > 0 && runs < kPageColumnRuns;
    return !fewRuns || rows * 4 > height;
}

ShiftSearch::ShiftSearch(const PixelRows& previous, const PixelRows& current,
                         const SampledRows* previousSamples, const SampledRows* currentSamples)
    : previous_(previous), current_(current), width_(previous.width()), height_(previous.height()),
      pageColumn_(std::size_t(previous.width()), std::int8_t(-1)) {
    const auto matches = [&](const SampledRows* samples) {
        return samples && samples->width() == width_ && samples->height() == height_;
    };
    if (matches(previousSamples) && matches(currentSamples)) {
        previousSamples_ = previousSamples;
        currentSamples_ = currentSamples;
    }
}

bool ShiftSearch::sameAt(int shift) const {
    for (int r = 0; r + shift < height_; ++r)
        if (!PixelRows::sameRow(previous_, shift + r, current_, r))
            return false;
    return true;
}

std::optional<int> ShiftSearch::certainShift(int highest) {
    if (!samplesShowThePageChanged()) {
        findPageColumns();
        if (pageColumns_.empty() || differingPagePixels(0, 1) == 0)
            return 0;
    }
    highest = std::min(highest, height_ - std::max(minimumOverlap, height_ / 16));
    // An overlap whose rows are all alike (a blank margin) matches anywhere.
    int firstUnlikeTop = 1;
    while (firstUnlikeTop < height_ && PixelRows::sameRow(current_, firstUnlikeTop, current_, 0))
        ++firstUnlikeTop;
    int lastUnlikeBottom = height_ - 2;
    while (lastUnlikeBottom >= 0 && PixelRows::sameRow(previous_, lastUnlikeBottom, previous_, height_ - 1))
        --lastUnlikeBottom;

    std::vector<int> matching;
    std::optional<int> exact;
    bool exactTwice = false;
    for (int shift = 1; shift <= highest; ++shift) {
        if (firstUnlikeTop >= height_ - shift || lastUnlikeBottom < shift)
            continue;
        if (sampledPageDifferences(shift, kMinimumEvidence) >= kMinimumEvidence)
            continue;
        const int differing = differingPagePixels(shift, kMinimumEvidence);
        if (differing >= kMinimumEvidence)
            continue;
        matching.push_back(shift);
        if (differing == 0) {
            exactTwice = exactTwice || exact.has_value();
            exact = shift;
        }
    }
    if (!exact || exactTwice)
        return std::nullopt;
    // Neighbours of the exact shift come close on blurred content; any other close one casts
    // doubt.
    for (const int shift : matching) {
        if (std::abs(shift - *exact) > 2)
            return std::nullopt;
    }
    return exact;
}

std::optional<ShiftSearch::BandedShift> ShiftSearch::bandedShift(int topZone, int bottomZone) {
    findPageColumns();
    if (pageColumns_.empty())
        return std::nullopt;
    const int shortestMiddle = std::max(minimumOverlap, height_ / 8);
    std::optional<BandedShift> found;
    for (int shift = 1; shift + shortestMiddle <= height_; ++shift) {
        const int overlap = height_ - shift;
        int top = std::min(topZone, overlap);
        while (top > 0 && agreesAt(shift, top - 1))
            --top;
        int end = top;
        while (end < overlap && agreesAt(shift, end))
            ++end;
        if (end - top < shortestMiddle || overlap - end > bottomZone)
            continue;
        int unlike = top + 1;
        while (unlike < end && PixelRows::sameRow(current_, unlike, current_, top))
            ++unlike;
        if (unlike == end)
            continue;
        if (found)
            return std::nullopt;
        found = BandedShift{shift, top, overlap - end};
    }
    return found;
}

// Every column but those that change in only one or two short runs of rows when the frames are
// laid over each other unmoved: a thumb that slid a little, a caret, a clock. The page's lines
// change a column in many runs, or not at all where two lines happen to agree there.
void ShiftSearch::findPageColumns() {
    if (allColumnsRead_)
        return;
    std::vector<ColumnChanges> changes(static_cast<std::size_t>(width_));
    for (int y = 0; y < height_; ++y) {
        const QRgb* before = previous_.row(y);
        const QRgb* after = current_.row(y);
        if (std::memcmp(before, after, std::size_t(width_) * sizeof(QRgb)) == 0) {
            for (ColumnChanges& column : changes)
                column.differedAbove = false;
            continue;
        }
        int x = 0;
        for (; x + 4 <= width_; x += 4) {
            const unsigned differs = PixelRows::differingOfFour(before + x, after + x);
            for (int i = 0; i < 4; ++i)
                changes[std::size_t(x + i)].add((differs >> i) & 1u);
        }
        for (; x < width_; ++x)
            changes[std::size_t(x)].add(PixelRows::pixelsDiffer(before[x], after[x]));
    }
    pageColumns_.clear();
    for (int x = 0; x < width_; ++x) {
        const bool page = changes[std::size_t(x)].ofThePage(height_);
        pageColumn_[std::size_t(x)] = page;
        if (page)
            pageColumns_.push_back(x);
    }
    allColumnsRead_ = true;
}

bool ShiftSearch::isPageColumn(int x) {
    if (pageColumn_[std::size_t(x)] < 0) {
        if (columnBlocksRead_ < kColumnBlocksReadAlone)
            readColumnBlock(x / kColumnBlock);
        else
            findPageColumns();
    }
    return pageColumn_[std::size_t(x)] > 0;
}

// The columns of one block told apart as findPageColumns tells them, reading one cache line of each
// frame's rows instead of the whole rows.
void ShiftSearch::readColumnBlock(int block) {
    ++columnBlocksRead_;
    const int first = block * kColumnBlock;
    const int count = std::min(kColumnBlock, width_ - first);
    ColumnChanges changes[kColumnBlock];
    for (int y = 0; y < height_; ++y) {
        const QRgb* before = previous_.row(y) + first;
        const QRgb* after = current_.row(y) + first;
        for (int i = 0; i < count; ++i)
            changes[i].add(PixelRows::pixelsDiffer(before[i], after[i]));
    }
    for (int i = 0; i < count; ++i)
        pageColumn_[std::size_t(first + i)] = changes[i].ofThePage(height_);
}

// Tells from the samples which sampled columns are the page's, and whether one of them changed:
// then the page changed, and some column is the page's.
bool ShiftSearch::samplesShowThePageChanged() {
    if (!previousSamples_)
        return false;
    const int columns = previousSamples_->columnCount();
    const int step = SampledRows::columnStepFor(width_);
    std::vector<ColumnChanges> changes(static_cast<std::size_t>(columns));
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* before = previousSamples_->row(y);
        const std::uint8_t* after = currentSamples_->row(y);
        for (int c = 0; c < columns; ++c, before += 3, after += 3)
            changes[std::size_t(c)].add(sampledPixelsDiffer(before, after));
    }
    bool changed = false;
    sampledPageColumn_.assign(std::size_t(columns), 0);
    for (int c = 0; c < columns; ++c) {
        const bool page = changes[std::size_t(c)].ofThePage(height_);
        sampledPageColumn_[std::size_t(c)] = page;
        pageColumn_[std::size_t(c * step)] = page;
        changed = changed || (page && changes[std::size_t(c)].rows > 0);
    }
    return changed;
}

// The differing pixels at `shift` that the samples show in the page's sampled columns, counted up to
// `limit`: never more than differingPagePixels counts.
int ShiftSearch::sampledPageDifferences(int shift, int limit) const {
    if (!previousSamples_ || sampledPageColumn_.empty())
        return 0;
    const int columns = previousSamples_->columnCount();
    const std::size_t rowBytes = std::size_t(columns) * 3;
    int count = 0;
    for (int r = 0; r + shift < height_; ++r) {
        const std::uint8_t* before = previousSamples_->row(shift + r);
        const std::uint8_t* after = currentSamples_->row(r);
        if (std::memcmp(before, after, rowBytes) == 0)
            continue;
        for (int c = 0; c < columns; ++c, before += 3, after += 3) {
            if (sampledPageColumn_[std::size_t(c)] && sampledPixelsDiffer(before, after) && ++count >= limit)
                return count;
        }
    }
    return count;
}

// Whether row `shift + r` of `previous` shows row `r` of `current` in the page's columns.
bool ShiftSearch::agreesAt(int shift, int r) const {
    if (PixelRows::sameRow(previous_, shift + r, current_, r))
        return true;
    const QRgb* seen = current_.row(r);
    const QRgb* under = previous_.row(shift + r);
    return std::none_of(pageColumns_.begin(), pageColumns_.end(),
                        [&](int x) { return PixelRows::pixelsDiffer(under[x], seen[x]); });
}

// The pixels of the page's columns that differ in the overlap at `shift`, counted up to `limit`.
int ShiftSearch::differingPagePixels(int shift, int limit) {
    int count = 0;
    const auto counted = [&](int x) { return isPageColumn(x) && ++count >= limit; };
    for (int r = 0; r + shift < height_; ++r) {
        const QRgb* seen = current_.row(r);
        const QRgb* under = previous_.row(shift + r);
        if (std::memcmp(under, seen, std::size_t(width_) * sizeof(QRgb)) == 0)
            continue;
        int x = 0;
        for (; x + 4 <= width_; x += 4) {
            for (unsigned differs = PixelRows::differingOfFour(under + x, seen + x); differs != 0;
                 differs &= differs - 1) {
                if (counted(x + std::countr_zero(differs)))
                    return count;
            }
        }
        for (; x < width_; ++x) {
            if (PixelRows::pixelsDiffer(under[x], seen[x]) && counted(x))
                return count;
        }
    }
    return count;
}

} // namespace vantorell
