#include "VantorellCore/Stitching/ScrollingStitcher.h"

#include "VantorellCore/Stitching/PixelRows.h"
#include "VantorellCore/Stitching/RowSignatureEstimator.h"
#include "VantorellCore/Stitching/SampledRows.h"
#include "VantorellCore/Support/ImageAllocation.h"
#include "VantorellCore/Support/Rounding.h"

#include <QColorSpace>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <limits>
#include <vector>

namespace vantorell::ScrollingStitcher {

namespace {

using Kind = ScrollingStitchError::Kind;
using Samples = std::optional<SampledRows>;

// A step shorter than this is taken for jitter, not scrolling.
constexpr int kMinimumStep = 4;
// A fixed band is only believed from this many rows on.
constexpr int kMinimumBandRows = 8;
// Bands are only looked for in frames at least this tall; the interior band is never thinner than
// the second figure.
constexpr int kMinimumHeightForBands = 40;
constexpr int kMinimumInteriorHeight = 16;
// The brute-force search needs this many interior rows to say anything.
constexpr int kMinimumHeightForSearch = 32;
// A verified overlap must be at least this many rows.
constexpr int kMinimumVerifiedOverlap = 12;

// Mean pixel differences (0…255) below which two frames, two rows, an estimated overlap and a
// searched overlap count as the same.
constexpr double kIdenticalBelow = 2.0;
constexpr double kBandRowBelow = 3.5;
constexpr double kVerifiedBelow = 14.0;
constexpr double kSearchFoundBelow = 18.0;
// The pixels by which the right shift must beat every other one before it is believed, and the
// factor by which the pixels that speak for it must outnumber those that speak against it.
constexpr int kMinimumEvidence = 8;
constexpr int kEvidenceFactor = 4;
// At the right shift at most this share (1/n) of the overlap's pixels may differ: a moving scroll
// bar or a caret, not the page.
constexpr int kMostDifferingShare = 20;

bool sameSize(const SampledRows& a, const SampledRows& b) {
    return a.width() == b.width() && a.height() == b.height();
}

// The mean pixel difference of row `shift + r` of `earlier` against row `r` of `later`, over the rows
// r = 0, step, 2·step, … below `overlap`.
double overlapScore(const SampledRows& earlier, const SampledRows& later, int shift, int overlap, int step) {
    std::int64_t sum = 0;
    std::int64_t rows = 0;
    for (int r = 0; r < overlap; r += step, ++rows)
        sum += SampledRows::rowDifference(earlier, shift + r, later, r);
    return earlier.meanPixelDifference(sum, rows);
}

bool framesAreNearlyIdentical(const Samples& a, const Samples& b) {
    if (!a || !b || !sameSize(*a, *b))
        return false;
    const int height = a->height();
    const int step = height >= 16 ? height / 16 : 1;
    return overlapScore(*a, *b, 0, height, step) < kIdenticalBelow;
}

struct StickyBands {
    int header = 0;
    int footer = 0;
};

StickyBands detectStickyBands(const Samples& a, const Samples& b) {
    if (!a || !b || !sameSize(*a, *b) || a->height() < kMinimumHeightForBands ||
        framesAreNearlyIdentical(a, b))
        return {};
    const int height = a->height();
    const auto percentOfHeight = [height](int percent) { return int(std::int64_t(height) * percent / 100); };
    const int headerLimit = std::min(percentOfHeight(24), height / 3);
    const int footerLimit = std::min(percentOfHeight(18), height / 4);
    const auto unchanged = [&](int y) {
        return a->meanPixelDifference(SampledRows::rowDifference(*a, y, *b, y), 1) < kBandRowBelow;
    };

    int header = 0;
    while (header < headerLimit && unchanged(header))
        ++header;
    int footer = 0;
    while (footer < footerLimit && unchanged(height - 1 - footer))
        ++footer;
    return {header >= kMinimumBandRows ? header : 0, footer >= kMinimumBandRows ? footer : 0};
}

// A shift s claims that row s + r of `prev` shows what row r of `curr` shows.
bool verifyVerticalOverlap(const Samples& prev, const Samples& curr, int shift) {
    if (!prev || !curr)
        return true;
    const int overlap = prev->height() - shift;
    if (overlap < kMinimumVerifiedOverlap)
        return false;
    const int step = overlap >= 14 ? overlap / 14 : 1;
    return overlapScore(*prev, *curr, shift, overlap, step) < kVerifiedBelow;
}

// Tries every even shift up to 85% of the height, then the neighbours of the best one.
int fallbackVerticalShift(const Samples& prev, const Samples& curr) {
    if (!prev || !curr || prev->height() < kMinimumHeightForSearch)
        return 0;
    const int height = prev->height();
    const int upper = int(std::int64_t(height) * 85 / 100);
    const auto evaluate = [&](int shift) {
        const int overlap = height - shift;
        return overlapScore(*prev, *curr, shift, overlap, overlap >= 16 ? overlap / 16 : 1);
    };

    int best = 0;
    double bestScore = std::numeric_limits<double>::max();
    const auto consider = [&](int shift) {
        const double score = evaluate(shift);
        if (score < bestScore) {
            bestScore = score;
            best = shift;
        }
    };
    for (int shift = kMinimumStep; shift <= upper; shift += 2)
        consider(shift);
    const int fineEnd = std::min(best + 2, upper);
    for (int shift = std::max(best - 2, kMinimumStep); shift <= fineEnd; ++shift)
        consider(shift);
    return bestScore < kSearchFoundBelow ? best : 0;
}

// The rows of a frame between its fixed bands, where scrolling is measured.
class InteriorBand {
public:
    InteriorBand(const QImage& frame, const Samples& frameRows, const std::optional<PixelRows>& framePixels,
                 int top, int height)
        : frame_(&frame) {
        crop_ = QRect(0, top, frame.width(), height) & frame.rect();
        if (crop_.isEmpty())
            crop_ = frame.rect();
        if (frameRows)
            rows_ = frameRows->band(crop_.y(), crop_.height());
        if (framePixels)
            pixels_ = framePixels->band(crop_.y(), crop_.height());
    }

    const Samples& rows() const { return rows_; }
    const std::optional<PixelRows>& pixels() const { return pixels_; }

    // Made on first use: only the estimator needs the band as an image. Full-width rows are a
    // contiguous part of the frame, so the band borrows the frame's pixels instead of copying them;
    // formats whose pixels need the frame's colour table are copied.
    const QImage& image() {
        if (image_)
            return *image_;
        if (crop_ == frame_->rect()) {
            image_ = *frame_;
        } else if (frame_->colorCount() > 0) {
            image_ = frame_->copy(crop_);
        } else {
            image_ = QImage(frame_->constScanLine(crop_.y()), crop_.width(), crop_.height(),
                            frame_->bytesPerLine(), frame_->format());
        }
        return *image_;
    }

private:
    const QImage* frame_;
    QRect crop_;
    Samples rows_;
    std::optional<PixelRows> pixels_;
    std::optional<QImage> image_;
};

// Compares the interior of a frame with the previous one's at every shift, reading every pixel,
// since two lines of a terminal or a list may differ only in a digit that sampled columns miss.
class ShiftSearch {
public:
    ShiftSearch(const PixelRows& previous, const PixelRows& current)
        : previous_(previous), current_(current) {}

    // The pixels of the overlap at `shift` that differ, counted up to `limit`.
    int differingPixels(int shift, int limit) const {
        int count = 0;
        for (int r = 0; r + shift < previous_.height() && count < limit; ++r)
            count += PixelRows::differingPixels(previous_, shift + r, current_, r, limit - count);
        return count;
    }

    // The shift at which the overlap agrees best, from 0 (nothing moved) up to `highest`, when no
    // other shift comes close; none when another one does (the page repeats itself: lines that
    // differ in a digit or not at all) or when no shift makes the frames agree.
    std::optional<int> certainShift(int seed, int highest) const {
        const int height = previous_.height();
        int best = -1;
        int bestCount = INT_MAX;
        const auto bound = [&] {
            return bestCount >= (INT_MAX - kMinimumEvidence) / kEvidenceFactor
                       ? INT_MAX
                       : kEvidenceFactor * bestCount + kMinimumEvidence;
        };
        std::vector<std::pair<int, int>> close;
        const auto consider = [&](int shift) {
            const int count = differingPixels(shift, bound());
            if (count >= bound())
                return;
            close.emplace_back(shift, count);
            if (count < bestCount) {
                bestCount = count;
                best = shift;
            }
        };
        // The likely shifts first, so that the others are dropped after a few rows.
        consider(0);
        if (seed > 0 && seed <= highest)
            consider(seed);
        for (int shift = 1; shift <= highest; ++shift) {
            if (shift != seed)
                consider(shift);
        }
        if (best < 0 || std::int64_t(bestCount) * kMostDifferingShare >
                            std::int64_t(height - best) * std::int64_t(previous_.width()))
            return std::nullopt;
        // A shift whose count stays above the bound loses however its differences fall; one below
        // it must lose pixel by pixel.
        for (const auto& [shift, count] : close) {
            if (std::abs(shift - best) <= 2 || count >= bound())
                continue;
            if (!outweighs(best, shift))
                return std::nullopt;
        }
        return best;
    }

private:
    // Whether the pixels that agree at `best` but not at `other` outnumber, by the evidence
    // factor, those that agree at `other` but not at `best`, over the rows both overlaps share.
    bool outweighs(int best, int other) const {
        const int height = previous_.height();
        const int width = previous_.width();
        std::int64_t forBest = 0;
        std::int64_t forOther = 0;
        for (int r = 0; r + std::max(best, other) < height; ++r) {
            const int atBest = PixelRows::differingPixels(previous_, best + r, current_, r, width);
            const int atOther = PixelRows::differingPixels(previous_, other + r, current_, r, width);
            if (atBest == 0 || atOther == 0) {
                forBest += atOther;
                forOther += atBest;
                continue;
            }
            const QRgb* seen = current_.row(r);
            const QRgb* underBest = previous_.row(best + r);
            const QRgb* underOther = previous_.row(other + r);
            for (int x = 0; x < width; ++x) {
                const bool differsAtBest = PixelRows::pixelsDiffer(underBest[x], seen[x]);
                const bool differsAtOther = PixelRows::pixelsDiffer(underOther[x], seen[x]);
                forBest += !differsAtBest && differsAtOther;
                forOther += differsAtBest && !differsAtOther;
            }
        }
        return forBest >= kEvidenceFactor * forOther + kMinimumEvidence;
    }

    const PixelRows& previous_;
    const PixelRows& current_;
};

// Rows scrolled from `previous` to `current`: 0 when nothing scrolled (or too little to place);
// none when the content moved but no shift can be told from the others, so that placing the frame
// anywhere could drop or repeat lines.
std::optional<int> computeVerticalScrollDelta(InteriorBand& previous, InteriorBand& current,
                                              int interiorHeight, const TranslationEstimator& estimator) {
    const auto& before = previous.pixels();
    const auto& after = current.pixels();
    // Interiors too short for a search are placed by a verified estimate alone.
    const bool search = before && after && before->width() == after->width() &&
                        before->height() == after->height() && before->height() >= kMinimumHeightForSearch;
    if (search) {
        if (ShiftSearch(*before, *after).differingPixels(0, 1) == 0)
            return 0;
    } else if (framesAreNearlyIdentical(previous.rows(), current.rows())) {
        return 0;
    }
    int seed = 0;
    if (const auto translation = estimator.verticalTranslation(previous.image(), current.image())) {
        for (const double candidate : {-*translation, *translation}) {
            const auto shift = roundedHalfAwayFromZero(candidate);
            if (shift && *shift >= kMinimumStep && *shift < interiorHeight - 4 &&
                verifyVerticalOverlap(previous.rows(), current.rows(), int(*shift))) {
                seed = int(*shift);
                break;
            }
        }
    }
    if (seed == 0)
        seed = fallbackVerticalShift(previous.rows(), current.rows());
    if (!search)
        return seed;
    return ShiftSearch(*before, *after).certainShift(seed, before->height() - kMinimumVerifiedOverlap);
}

// One piece of the output: the rows of `sourceCrop` of one frame, always inside the frame.
struct Strip {
    const QImage* image;
    QRect sourceCrop;
};

QImage compose(const std::vector<Strip>& strips, int width, const QImage& firstFrame) {
    std::int64_t total = 0;
    for (const Strip& strip : strips)
        total += strip.sourceCrop.height();
    if (total < 1 || total > INT_MAX)
        throw ScrollingStitchError(Kind::failedToCreateOutputContext);
    QImage output = ImageAllocation::allocate(width, int(total));
    if (output.isNull())
        throw ScrollingStitchError(Kind::failedToCreateOutputContext);
    if (firstFrame.colorSpace().isValid())
        output.setColorSpace(firstFrame.colorSpace());

    QPainter painter;
    if (!painter.begin(&output))
        throw ScrollingStitchError(Kind::failedToCreateStitchedImage);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Every strip lies inside its frame and the strips add up to the output's height, so every row
    // of the output is written.
    int y = 0;
    for (const Strip& strip : strips) {
        painter.drawImage(QPoint(0, y), *strip.image, strip.sourceCrop);
        y += strip.sourceCrop.height();
    }
    if (!painter.end())
        throw ScrollingStitchError(Kind::failedToCreateStitchedImage);
    return output;
}

} // namespace

StitchResult stitchWithMetrics(const QList<QImage>& frames) {
    const RowSignatureEstimator estimator;
    return stitchWithMetrics(frames, estimator);
}

StitchResult stitchWithMetrics(const QList<QImage>& frames, const TranslationEstimator& estimator) {
    if (frames.isEmpty())
        throw ScrollingStitchError(Kind::noFrames);
    const QImage& first = frames.front();
    const auto inputCount = std::int64_t(frames.size());
    const int width = first.width();
    const int height = first.height();

    std::vector<const QImage*> kept;
    for (const QImage& frame : frames) {
        if (frame.size() == first.size())
            kept.push_back(&frame);
    }
    if (kept.size() == 1)
        return {first, {inputCount, 1, 0, 0, width, height}};

    const Samples firstRows = SampledRows::of(first);
    const Samples secondRows = SampledRows::of(*kept[1]);
    const auto [header, footer] = detectStickyBands(firstRows, secondRows);
    const int interiorHeight = std::max(height - header - footer, kMinimumInteriorHeight);

    std::vector<Strip> strips{{&first, QRect(0, 0, width, height - footer)}};
    InteriorBand previous(first, firstRows, PixelRows::of(first), header, interiorHeight);
    std::int64_t stitchedCount = 1;
    std::int64_t unplacedCount = 0;
    for (std::size_t i = 1; i < kept.size(); ++i) {
        const QImage& frame = *kept[i];
        InteriorBand current(frame, i == 1 ? secondRows : SampledRows::of(frame), PixelRows::of(frame),
                             header, interiorHeight);
        const std::optional<int> delta =
            computeVerticalScrollDelta(previous, current, interiorHeight, estimator);
        // A frame that cannot be placed is left out; a later one placed against the same reference
        // covers its rows, so only those after the last placed frame are missing.
        if (!delta) {
            ++unplacedCount;
            continue;
        }
        if (*delta < kMinimumStep)
            continue;
        unplacedCount = 0;
        const int take = std::min(*delta, interiorHeight);
        strips.push_back({&frame, QRect(0, header + interiorHeight - take, width, take)});
        previous = std::move(current);
        ++stitchedCount;
    }
    if (footer > 0)
        strips.push_back({kept.back(), QRect(0, height - footer, width, footer)});

    QImage output = compose(strips, width, first);
    const StitchMetrics metrics{inputCount,     stitchedCount,   header,       footer,
                                output.width(), output.height(), unplacedCount};
    return {std::move(output), metrics};
}

QImage stitch(const QList<QImage>& frames) {
    return stitchWithMetrics(frames).image;
}

} // namespace vantorell::ScrollingStitcher
