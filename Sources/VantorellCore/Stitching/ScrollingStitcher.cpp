#include "VantorellCore/Stitching/ScrollingStitcher.h"

#include "VantorellCore/Stitching/PixelRows.h"
#include "VantorellCore/Stitching/RowSignatureEstimator.h"
#include "VantorellCore/Stitching/SampledRows.h"
#include "VantorellCore/Support/Rounding.h"

#include <QColorSpace>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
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

// Mean pixel differences (0…255) below which two frames, an estimated overlap and a searched
// overlap count as the same.
constexpr double kIdenticalBelow = 2.0;
constexpr double kVerifiedBelow = 14.0;
constexpr double kSearchFoundBelow = 18.0;
// The differing pixels of the page below which another shift comes close to the one that matches.
constexpr int kMinimumEvidence = 8;
// Separate runs of changed rows from which a column is taken for part of the scrolling page.
constexpr int kPageColumnRuns = 3;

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

// Rows at the top and bottom that do not move with the page: left out of the matching, the top ones
// kept from the first frame and the bottom ones from the last.
struct StickyBands {
    int header = 0;
    int footer = 0;
};

struct BandLimits {
    int header = 0;
    int footer = 0;
};

BandLimits bandLimits(int height) {
    const auto percentOfHeight = [height](int percent) { return int(std::int64_t(height) * percent / 100); };
    return {std::min(percentOfHeight(24), height / 3), std::min(percentOfHeight(18), height / 4)};
}

// Rows at the top and bottom that show the same in both frames, read in every pixel: a terminal's
// lines differ from the lines that scrolled into their place in a digit or two, which sampled
// columns pass over, and a page of them would pass for a band.
StickyBands detectStickyBands(const std::optional<PixelRows>& a, const std::optional<PixelRows>& b) {
    if (!a || !b || a->width() != b->width() || a->height() != b->height() ||
        a->height() < kMinimumHeightForBands)
        return {};
    const int height = a->height();
    const auto unchanged = [&](int y) { return PixelRows::sameRow(*a, y, *b, y); };
    int firstChanged = 0;
    while (firstChanged < height && unchanged(firstChanged))
        ++firstChanged;
    // Bands are only told between frames that differ.
    if (firstChanged == height)
        return {};
    const BandLimits limits = bandLimits(height);
    const int header = std::min(firstChanged, limits.header);
    int footer = 0;
    while (footer < limits.footer && unchanged(height - 1 - footer))
        ++footer;
    return {header >= kMinimumBandRows ? header : 0, footer >= kMinimumBandRows ? footer : 0};
}

// Bands found by the pages' shift may be thinner than the floor: a window's border line caught at
// the edge of a region. They are reported as none, but still left out of the matching and the
// bottom one laid out once, since it would otherwise keep every frame from its place, or come back
// under every strip.
std::int64_t reportedBand(int rows) {
    return rows >= kMinimumBandRows ? rows : 0;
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
//
// At the right shift the page's pixels agree exactly; only what does not scroll with the page
// differs: a scroll bar's thumb, a caret, a clock. Those stay in their own columns and change there
// in one or two short runs of rows, so such columns are left out, and in all others a shift must
// match every pixel. A shift is only used when no other one comes close to matching as well: a
// page that repeats itself (lines alike, numbered lines that jumped past the frame) has no such
// shift. Overlaps shorter than a sixteenth of the frame are not tried: a fragment of a line says
// too little.
class ShiftSearch {
public:
    ShiftSearch(const PixelRows& previous, const PixelRows& current)
        : previous_(previous), current_(current), width_(previous.width()), height_(previous.height()) {}

    bool sameAt(int shift) const {
        for (int r = 0; r + shift < height_; ++r)
            if (!PixelRows::sameRow(previous_, shift + r, current_, r))
                return false;
        return true;
    }

    // The shift, from 1 up to `highest`, at which the page agrees exactly, when it is the only one;
    // 0 when only what does not scroll changed; none otherwise. `seed` is tried first.
    std::optional<int> certainShift(int seed, int highest) {
        findPageColumns();
        if (pageColumns_.empty() || differingPagePixels(0, 1) == 0)
            return 0;
        highest = std::min(highest, height_ - std::max(kMinimumVerifiedOverlap, height_ / 16));
        // An overlap whose rows are all alike (a blank margin) matches anywhere.
        int firstUnlikeTop = 1;
        while (firstUnlikeTop < height_ && PixelRows::sameRow(current_, firstUnlikeTop, current_, 0))
            ++firstUnlikeTop;
        int lastUnlikeBottom = height_ - 2;
        while (lastUnlikeBottom >= 0 &&
               PixelRows::sameRow(previous_, lastUnlikeBottom, previous_, height_ - 1))
            --lastUnlikeBottom;

        std::vector<int> matching;
        const auto consider = [&](int shift) {
            if (firstUnlikeTop >= height_ - shift || lastUnlikeBottom < shift)
                return;
            if (differingPagePixels(shift, kMinimumEvidence) < kMinimumEvidence)
                matching.push_back(shift);
        };
        if (seed > 0 && seed <= highest)
            consider(seed);
        for (int shift = 1; shift <= highest; ++shift) {
            if (shift != seed)
                consider(shift);
        }
        std::optional<int> exact;
        for (const int shift : matching) {
            if (differingPagePixels(shift, 1) == 0) {
                if (exact)
                    return std::nullopt;
                exact = shift;
            }
        }
        if (!exact)
            return std::nullopt;
        // Neighbours of the exact shift come close on blurred content; any other close one casts
        // doubt.
        for (const int shift : matching) {
            if (std::abs(shift - *exact) > 2)
                return std::nullopt;
        }
        return exact;
    }

    // Rows at an edge that do not move with the page: a pager's prompt with its line number, a
    // title with a clock. Laid over each other at the page's shift, the frames then agree in every
    // row but those of `current`'s top band and `previous`'s bottom band. The only shift at which
    // the rows that disagree lie within `topZone` rows of the top and `bottomZone` rows of the
    // bottom, with a middle of rows unlike each other agreeing in full, gives the bands: rows of
    // each band that happen to agree with the page where they lie (a blank row) are left to the page.
    struct BandedShift {
        int shift = 0;
        int top = 0;
        int bottom = 0;
    };
    std::optional<BandedShift> bandedShift(int topZone, int bottomZone) {
        findPageColumns();
        if (pageColumns_.empty())
            return std::nullopt;
        const int shortestMiddle = std::max(kMinimumVerifiedOverlap, height_ / 8);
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

private:
    // Every column but those that change in only one or two short runs of rows when the frames are
    // laid over each other unmoved: a thumb that slid a little, a caret, a clock. The page's lines
    // change a column in many runs, or not at all where two lines happen to agree there.
    void findPageColumns() {
        std::vector<int> runs(static_cast<std::size_t>(width_));
        std::vector<int> rows(static_cast<std::size_t>(width_));
        std::vector<char> differedAbove(static_cast<std::size_t>(width_));
        for (int y = 0; y < height_; ++y) {
            if (PixelRows::sameRow(previous_, y, current_, y)) {
                std::fill(differedAbove.begin(), differedAbove.end(), 0);
                continue;
            }
            const QRgb* before = previous_.row(y);
            const QRgb* after = current_.row(y);
            for (std::size_t x = 0; x < runs.size(); ++x) {
                const bool differs = PixelRows::pixelsDiffer(before[x], after[x]);
                runs[x] += differs && !differedAbove[x];
                rows[x] += differs;
                differedAbove[x] = differs;
            }
        }
        pageColumns_.clear();
        for (int x = 0; x < width_; ++x) {
            const bool fewRuns = runs[std::size_t(x)] > 0 && runs[std::size_t(x)] < kPageColumnRuns;
            if (!fewRuns || rows[std::size_t(x)] * 4 > height_)
                pageColumns_.push_back(x);
        }
    }

    // Whether row `shift + r` of `previous` shows row `r` of `current` in the page's columns.
    bool agreesAt(int shift, int r) const {
        if (PixelRows::sameRow(previous_, shift + r, current_, r))
            return true;
        const QRgb* seen = current_.row(r);
        const QRgb* under = previous_.row(shift + r);
        return std::none_of(pageColumns_.begin(), pageColumns_.end(),
                            [&](int x) { return PixelRows::pixelsDiffer(under[x], seen[x]); });
    }

    // The pixels of the page's columns that differ in the overlap at `shift`, counted up to `limit`.
    int differingPagePixels(int shift, int limit) const {
        int count = 0;
        for (int r = 0; r + shift < height_ && count < limit; ++r) {
            if (PixelRows::sameRow(previous_, shift + r, current_, r))
                continue;
            const QRgb* seen = current_.row(r);
            const QRgb* under = previous_.row(shift + r);
            for (const int x : pageColumns_) {
                if (PixelRows::pixelsDiffer(under[x], seen[x]) && ++count >= limit)
                    break;
            }
        }
        return count;
    }

    const PixelRows& previous_;
    const PixelRows& current_;
    int width_;
    int height_;
    std::vector<int> pageColumns_;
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
        if (ShiftSearch(*before, *after).sameAt(0))
            return 0;
    } else if (framesAreNearlyIdentical(previous.rows(), current.rows())) {
        return 0;
    }
    int seed = 0;
    // The stitch's own estimator reads the samples already taken of both frames.
    const auto* rowSignatures = dynamic_cast<const RowSignatureEstimator*>(&estimator);
    const auto translation = rowSignatures && previous.rows() && current.rows()
                                 ? rowSignatures->verticalTranslation(*previous.rows(), *current.rows())
                                 : estimator.verticalTranslation(previous.image(), current.image());
    if (translation) {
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

int interiorHeightBetween(int height, StickyBands bands) {
    return std::max(height - bands.header - bands.footer, kMinimumInteriorHeight);
}

// The bands widened by rows at the top or bottom that change in place while the page moves, found
// between the first two frames beside the fixed bands; none when the pages agree at no single shift
// with them left out.
std::optional<StickyBands> movingBands(const PixelRows& first, const PixelRows& second, StickyBands fixed) {
    const int height = first.height();
    if (first.width() != second.width() || second.height() != height || height < kMinimumHeightForBands)
        return std::nullopt;
    const int interior = height - fixed.header - fixed.footer;
    if (interior < kMinimumHeightForSearch)
        return std::nullopt;
    const BandLimits limits = bandLimits(height);
    const PixelRows before = first.band(fixed.header, interior);
    const PixelRows after = second.band(fixed.header, interior);
    const auto banded =
        ShiftSearch(before, after).bandedShift(limits.header - fixed.header, limits.footer - fixed.footer);
    if (!banded || (banded->top == 0 && banded->bottom == 0))
        return std::nullopt;

    // Rows next to a band that stay as they are may be its margin, which a later frame's page would
    // not match; taking them in only makes the interior a little shorter.
    const auto unchanged = [&](int y) { return PixelRows::sameRow(first, y, second, y); };
    StickyBands bands = fixed;
    if (banded->top > 0) {
        bands.header += banded->top;
        while (bands.header < limits.header && unchanged(bands.header))
            ++bands.header;
    }
    if (banded->bottom > 0) {
        bands.footer += banded->bottom;
        while (bands.footer < limits.footer && unchanged(height - 1 - bands.footer))
            ++bands.footer;
    }
    return bands;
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
    // A stitch is made once and kept, so its memory comes fresh from the system in small pages,
    // written as the strips are laid in: memory advised for huge pages was slower to touch first
    // than the whole stitch, as the kernel compacted memory to find them.
    QImage output(width, int(total), QImage::Format_ARGB32_Premultiplied);
    if (output.isNull())
        throw ScrollingStitchError(Kind::failedToCreateOutputContext);
    if (firstFrame.colorSpace().isValid())
        output.setColorSpace(firstFrame.colorSpace());

    // Every strip lies inside its frame and the strips add up to the output's height, so every row
    // of the output is written. Frames whose words already are premultiplied ARGB are copied row by
    // row, RGB32 ones with their alpha byte set (a capture may leave it 0); others are converted as
    // they are drawn.
    const std::size_t rowBytes = std::size_t(width) * 4;
    QPainter painter;
    int y = 0;
    for (const Strip& strip : strips) {
        const QImage& frame = *strip.image;
        if (frame.format() == QImage::Format_ARGB32_Premultiplied) {
            for (int row = 0; row < strip.sourceCrop.height(); ++row)
                std::memcpy(output.scanLine(y + row), frame.constScanLine(strip.sourceCrop.y() + row),
                            rowBytes);
        } else if (frame.format() == QImage::Format_RGB32) {
            for (int row = 0; row < strip.sourceCrop.height(); ++row) {
                const auto* in =
                    reinterpret_cast<const QRgb*>(frame.constScanLine(strip.sourceCrop.y() + row));
                auto* out = reinterpret_cast<QRgb*>(output.scanLine(y + row));
                for (int x = 0; x < width; ++x)
                    out[x] = in[x] | 0xff000000u;
            }
        } else {
            if (!painter.isActive()) {
                if (!painter.begin(&output))
                    throw ScrollingStitchError(Kind::failedToCreateStitchedImage);
                painter.setCompositionMode(QPainter::CompositionMode_Source);
            }
            painter.drawImage(QPoint(0, y), frame, strip.sourceCrop);
        }
        y += strip.sourceCrop.height();
    }
    if (painter.isActive() && !painter.end())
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
    const std::optional<PixelRows> firstPixels = PixelRows::of(first);
    const std::optional<PixelRows> secondPixels = PixelRows::of(*kept[1]);
    StickyBands bands = detectStickyBands(firstPixels, secondPixels);
    int interiorHeight = interiorHeightBetween(height, bands);

    // The first strip's height follows the bands, which are only settled with the first step.
    std::vector<Strip> strips{{&first, QRect()}};
    InteriorBand previous(first, firstRows, firstPixels, bands.header, interiorHeight);
    const QImage* previousFrame = &first;
    std::int64_t stitchedCount = 1;
    std::int64_t unplacedCount = 0;
    for (std::size_t i = 1; i < kept.size(); ++i) {
        const QImage& frame = *kept[i];
        const bool second = i == 1;
        const Samples frameRows = second ? secondRows : SampledRows::of(frame);
        const std::optional<PixelRows> framePixels = second ? secondPixels : PixelRows::of(frame);
        InteriorBand current(frame, frameRows, framePixels, bands.header, interiorHeight);
        std::optional<int> delta = computeVerticalScrollDelta(previous, current, interiorHeight, estimator);
        // A page that moved but cannot be placed between the bands may have rows at an edge that
        // change in place; with them in the bands it is placed like any other. The bands only
        // widen: a pager's prompt may show all its rows changing only once its line number has
        // grown a digit.
        const std::optional<PixelRows> previousPixels =
            delta || !framePixels ? std::nullopt : (second ? firstPixels : PixelRows::of(*previousFrame));
        if (previousPixels) {
            if (const auto moving = movingBands(*previousPixels, *framePixels, bands)) {
                const int movingInterior = interiorHeightBetween(height, *moving);
                const Samples previousRows = second ? firstRows : SampledRows::of(*previousFrame);
                InteriorBand movingPrevious(*previousFrame, previousRows, previousPixels, moving->header,
                                            movingInterior);
                InteriorBand movingCurrent(frame, frameRows, framePixels, moving->header, movingInterior);
                if (const auto movingDelta = computeVerticalScrollDelta(movingPrevious, movingCurrent,
                                                                        movingInterior, estimator)) {
                    bands = *moving;
                    interiorHeight = movingInterior;
                    previous = std::move(movingPrevious);
                    current = std::move(movingCurrent);
                    delta = movingDelta;
                }
            }
        }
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
        strips.push_back({&frame, QRect(0, bands.header + interiorHeight - take, width, take)});
        previous = std::move(current);
        previousFrame = &frame;
        ++stitchedCount;
    }
    strips.front().sourceCrop = QRect(0, 0, width, height - bands.footer);
    if (bands.footer > 0)
        strips.push_back({kept.back(), QRect(0, height - bands.footer, width, bands.footer)});

    QImage output = compose(strips, width, first);
    const StitchMetrics metrics{inputCount,
                                stitchedCount,
                                reportedBand(bands.header),
                                reportedBand(bands.footer),
                                output.width(),
                                output.height(),
                                unplacedCount};
    return {std::move(output), metrics};
}

QImage stitch(const QList<QImage>& frames) {
    return stitchWithMetrics(frames).image;
}

} // namespace vantorell::ScrollingStitcher
