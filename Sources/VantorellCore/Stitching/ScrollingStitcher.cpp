#include "VantorellCore/Stitching/ScrollingStitcher.h"

#include "VantorellCore/Stitching/PixelRows.h"
#include "VantorellCore/Stitching/RowSignatureEstimator.h"
#include "VantorellCore/Stitching/SampledRows.h"
#include "VantorellCore/Stitching/ShiftSearch.h"
#include "VantorellCore/Support/Rounding.h"

#include <QColorSpace>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// The search over every shift needs this many interior rows to say anything.
constexpr int kMinimumHeightForSearch = 32;
// A verified overlap must be at least this many rows.
constexpr int kMinimumVerifiedOverlap = ShiftSearch::minimumOverlap;

// Mean pixel differences (0…255) below which two frames and an estimated overlap count as the same.
constexpr double kIdenticalBelow = 2.0;
constexpr double kVerifiedBelow = 14.0;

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
    const auto* ownEstimator = dynamic_cast<const RowSignatureEstimator*>(&estimator);
    if (search) {
        // Every shift is tried and the search alone decides, so no estimate is needed: the stitch's
        // own estimator is not run, while one the caller supplies is still asked about the pair.
        if (!ownEstimator)
            estimator.verticalTranslation(previous.image(), current.image());
        const auto samplesOf = [](const Samples& rows) { return rows ? &*rows : nullptr; };
        return ShiftSearch(*before, *after, samplesOf(previous.rows()), samplesOf(current.rows()))
            .certainShift(before->height() - kMinimumVerifiedOverlap);
    }
    // The stitch's own estimator reads the samples already taken of both frames.
    const auto translation = ownEstimator && previous.rows() && current.rows()
                                 ? ownEstimator->verticalTranslation(*previous.rows(), *current.rows())
                                 : estimator.verticalTranslation(previous.image(), current.image());
    if (translation) {
        for (const double candidate : {-*translation, *translation}) {
            const auto shift = roundedHalfAwayFromZero(candidate);
            if (shift && *shift >= kMinimumStep && *shift < interiorHeight - 4 &&
                verifyVerticalOverlap(previous.rows(), current.rows(), int(*shift)))
                return int(*shift);
        }
    }
    return 0;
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

// `width` words of an RGB32 row with their alpha byte set, four at a time where the processor can.
void copyOpaque(QRgb* out, const QRgb* in, int width) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i opaque = _mm_set1_epi32(int(0xff000000u));
    for (; x + 4 <= width; x += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                         _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x)), opaque));
#endif
    for (; x < width; ++x)
        out[x] = in[x] | 0xff000000u;
}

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
            for (int row = 0; row < strip.sourceCrop.height(); ++row)
                copyOpaque(reinterpret_cast<QRgb*>(output.scanLine(y + row)),
                           reinterpret_cast<const QRgb*>(frame.constScanLine(strip.sourceCrop.y() + row)),
                           width);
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
