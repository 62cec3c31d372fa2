#include "VantorellCore/Recognition/TextRecognizer.h"

#include "VantorellCore/Recognition/CellGrid.h"
#include "VantorellCore/Recognition/RecognitionError.h"
#include "VantorellCore/Recognition/RecognitionModule.h"
#include "VantorellCore/Support/LumaImage.h"
#include "VantorellCore/Support/PoolThread.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantorell {

namespace {

// Text whose x-height is below this many pixels is enlarged before recognition. The engine's cost
// grows with the width of a line in pixels, so twice the size is twice the work; screen text of
// menu size and up (an x-height of about seven pixels) reads as well at its own size.
constexpr double kUpscaleBelowXHeight = 6.0;
// Without the dictionaries every character counts as drawn: a dot read as a comma, or an at sign as
// a letter, leaves part of an address or a key readable. Terminal text up to that size (the 6x13
// bitmap font, a monospace font at 10 points) reads right only at twice its size.
constexpr double kUpscaleBelowXHeightWithoutDictionaries = 8.0;
// From the ink height of a text row (ascender top to descender bottom) to its x-height.
constexpr double kXHeightPerRowHeight = 0.55;
// Enlarging stops paying off past this size; such images are read as they are.
constexpr qint64 kMaxUpscaledPixels = 64LL * 1024 * 1024;
// A pixel this many grey levels away from its column's background is ink. Low, so that even dim
// text on a dark theme counts: seeing ink where there is none only costs a cut, missing it could
// split a line.
constexpr int kBandInkContrast = 12;
// Only a run of at least this many blank rows is cut, in its middle, so every band keeps a margin.
constexpr int kMinBlankRunForCut = 4;
// Rows of background added above and below each band, and columns of the page kept on either side
// of its ink: the recogniser finds lines more reliably with some margin than with ink at the edge.
constexpr int kBandPadding = 8;

// Where a band's image sits in the page: its pixels are the page's from column `left` and row
// `top` on, enlarged by `scale`, with `padding` added rows above.
struct BandPlacement {
    int scale = 1;
    int left = 0;
    int top = 0;
    int padding = 0;
};

// A box in the pixels of a band's image, in the page's pixels.
QRectF placed(const QRectF& box, const BandPlacement& placement) {
    if (box.isNull()) {
        return box;
    }
    const double scale = placement.scale;
    return QRectF(box.left() / scale + placement.left,
                  (box.top() - placement.padding) / scale + placement.top, box.width() / scale,
                  box.height() / scale);
}

// The most common grey value of each column, from a sample of rows: the background that ink in
// that column stands out from. Per column rather than per page, so that a sidebar or a panel of
// another shade does not count as ink.
std::vector<uchar> columnBackgrounds(const QImage& gray) {
    const int width = gray.width();
    const int step = std::max(1, gray.height() / 256);
    std::vector<const uchar*> samples;
    for (int y = 0; y < gray.height(); y += step) {
        samples.push_back(gray.constScanLine(y));
    }
    // Most columns show their background in more than half of the sampled rows; a majority vote
    // (one pass to find the candidate, one to count it) finds it without a histogram per column.
    std::vector<uchar> backgrounds(static_cast<size_t>(width));
    std::vector<int> votes(static_cast<size_t>(width), 0);
    for (const uchar* row : samples) {
        for (int x = 0; x < width; ++x) {
            int& vote = votes[size_t(x)];
            if (vote == 0) {
                backgrounds[size_t(x)] = row[x];
                vote = 1;
            } else {
                vote += row[x] == backgrounds[size_t(x)] ? 1 : -1;
            }
        }
    }
    std::fill(votes.begin(), votes.end(), 0);
    for (const uchar* row : samples) {
        for (int x = 0; x < width; ++x) {
            votes[size_t(x)] += row[x] == backgrounds[size_t(x)] ? 1 : 0;
        }
    }
    // The others are counted in full: the most common value, the darkest of equally common ones.
    for (int x = 0; x < width; ++x) {
        if (2 * size_t(votes[size_t(x)]) > samples.size()) {
            continue;
        }
        std::array<int, 256> histogram{};
        for (const uchar* row : samples) {
            ++histogram[row[x]];
        }
        backgrounds[size_t(x)] =
            uchar(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
    }
    return backgrounds;
}

bool isInk(uchar value, uchar background) {
    return std::abs(int(value) - int(background)) > kBandInkContrast;
}

// The bitwise OR of `count` bytes from `bytes`, eight at a time.
uchar orOf(const uchar* bytes, int count) {
    quint64 wide = 0;
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        quint64 word;
        std::memcpy(&word, bytes + i, sizeof word);
        wide |= word;
    }
    uchar result = 0;
    for (; i < count; ++i) {
        result |= bytes[i];
    }
    for (int shift = 0; shift < 64; shift += 8) {
        result |= uchar(wide >> shift);
    }
    return result;
}

// Every pixel of the page told apart from its column's background once, one byte each: kInk where
// it differs by more than kBandInkContrast grey levels, with kStrongInk added where it differs by
// more than kStrongInkContrast. The band finder, the size measure and each band then ask about
// rows and columns of ink many times over, which on the grey levels would mean as many passes
// over the page's pixels.
class InkMap {
public:
    static constexpr uchar kInk = 1;
    static constexpr uchar kStrongInk = 2;

    InkMap(const QImage& gray, const std::vector<uchar>& backgrounds)
        : width_(gray.width()), height_(gray.height()),
          classes_(std::make_unique_for_overwrite<uchar[]>(size_t(width_) * size_t(height_))) {
        for (int y = 0; y < height_; ++y) {
            classify(gray.constScanLine(y), backgrounds.data(), classes_.get() + size_t(y) * size_t(width_),
                     width_);
        }
    }

    int width() const { return width_; }
    int height() const { return height_; }

    // The classes found in row `y` between columns [left, right), ORed together.
    uchar row(int y, int left, int right) const {
        return orOf(classes_.get() + size_t(y) * size_t(width_) + left, right - left);
    }

    // The first and the last column of row `y` holding ink; an empty range (first past last) when
    // the row holds none.
    std::pair<int, int> inkExtent(int y) const {
        const uchar* row = classes_.get() + size_t(y) * size_t(width_);
        const auto inked = [](uchar value) { return (value & kInk) != 0; };
        const uchar* first = std::find_if(row, row + width_, inked);
        if (first == row + width_) {
            return {width_, -1};
        }
        const uchar* last =
            std::find_if(std::make_reverse_iterator(row + width_), std::make_reverse_iterator(first), inked)
                .base() -
            1;
        return {int(first - row), int(last - row)};
    }

    // For each of the page's columns, the classes found in rows [top, bottom), ORed together; only
    // columns [left, right) are looked at, the others hold 0.
    std::vector<uchar> columns(int top, int bottom, int left, int right) const {
        std::vector<uchar> found(size_t(width_), 0);
        uchar* target = found.data();
        for (int y = top; y < bottom; ++y) {
            const uchar* source = classes_.get() + size_t(y) * size_t(width_);
            int x = left;
            for (; x + 8 <= right; x += 8) {
                quint64 have;
                quint64 more;
                std::memcpy(&have, target + x, sizeof have);
                std::memcpy(&more, source + x, sizeof more);
                have |= more;
                std::memcpy(target + x, &have, sizeof have);
            }
            for (; x < right; ++x) {
                target[x] |= source[x];
            }
        }
        return found;
    }

    // For each of the page's columns, how many of rows [top, bottom) hold ink in it.
    std::vector<int> columnCounts(int top, int bottom) const {
        std::vector<int> counts(size_t(width_), 0);
        for (int y = top; y < bottom; ++y) {
            const uchar* source = classes_.get() + size_t(y) * size_t(width_);
            for (int x = 0; x < width_; ++x) {
                counts[size_t(x)] += source[x] & kInk;
            }
        }
        return counts;
    }

private:
    static constexpr int kStrongInkContrast = 48;

    static void classify(const uchar* gray, const uchar* backgrounds, uchar* classes, int count) {
        int x = 0;
#if defined(__SSE2__)
        // Sixteen pixels at a time: |value - background| as the OR of the two saturated
        // differences (one of them is 0), compared with each contrast by what is left above it.
        const __m128i weakContrast = _mm_set1_epi8(char(kBandInkContrast));
        const __m128i strongContrast = _mm_set1_epi8(char(kStrongInkContrast));
        const __m128i zero = _mm_setzero_si128();
        const __m128i weakClass = _mm_set1_epi8(char(kInk));
        const __m128i strongClass = _mm_set1_epi8(char(kStrongInk));
        for (; x + 16 <= count; x += 16) {
            const __m128i value = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gray + x));
            const __m128i background = _mm_loadu_si128(reinterpret_cast<const __m128i*>(backgrounds + x));
            const __m128i difference =
                _mm_or_si128(_mm_subs_epu8(value, background), _mm_subs_epu8(background, value));
            const __m128i noInk = _mm_cmpeq_epi8(_mm_subs_epu8(difference, weakContrast), zero);
            const __m128i noStrongInk = _mm_cmpeq_epi8(_mm_subs_epu8(difference, strongContrast), zero);
            const __m128i found =
                _mm_or_si128(_mm_andnot_si128(noInk, weakClass), _mm_andnot_si128(noStrongInk, strongClass));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(classes + x), found);
        }
#endif
        for (; x < count; ++x) {
            classes[x] = classOf(gray[x], backgrounds[x]);
        }
    }

    static uchar classOf(uchar value, uchar background) {
        const uchar difference = value > background ? uchar(value - background) : uchar(background - value);
        return uchar(uchar(difference > kBandInkContrast) |
                     uchar(uchar(difference > kStrongInkContrast) << 1));
    }

    int width_ = 0;
    int height_ = 0;
    std::unique_ptr<uchar[]> classes_;
};

// Median height of the runs of rows holding strong ink, measured in vertical strips so that lines
// of neighbouring columns with other baselines do not merge into one tall run.
std::optional<double> medianInkRowHeight(const InkMap& ink) {
    constexpr int kStripWidth = 240;
    std::vector<int> runs;
    for (int stripLeft = 0; stripLeft < ink.width(); stripLeft += kStripWidth) {
        const int stripRight = std::min(ink.width(), stripLeft + kStripWidth);
        int run = 0;
        for (int y = 0; y <= ink.height(); ++y) {
            if (y < ink.height() && (ink.row(y, stripLeft, stripRight) & InkMap::kStrongInk) != 0) {
                ++run;
            } else if (run > 0) {
                // Rules and specks are no text rows.
                if (run >= 4) {
                    runs.push_back(run);
                }
                run = 0;
            }
        }
    }
    if (runs.empty()) {
        return std::nullopt;
    }
    std::nth_element(runs.begin(), runs.begin() + qsizetype(runs.size() / 2), runs.end());
    return runs[runs.size() / 2];
}

// Whether row `y` holds ink in columns [left, right).
bool rowHasInk(const InkMap& ink, int y, int left, int right) {
    return (ink.row(y, left, right) & InkMap::kInk) != 0;
}

// Which of the page's columns hold ink in rows [top, bottom); only columns [left, right) are
// looked at, the others count as blank.
std::vector<uchar> inkColumns(const InkMap& ink, int top, int bottom, int left, int right) {
    std::vector<uchar> columns = ink.columns(top, bottom, left, right);
    for (uchar& column : columns) {
        column &= InkMap::kInk;
    }
    return columns;
}

std::vector<uchar> inkColumns(const InkMap& ink, int top, int bottom) {
    return inkColumns(ink, top, bottom, 0, ink.width());
}

// The blank runs of at least `minimumWidth` columns that lie between inked ones, as [first, end)
// pairs from left to right: the gutters between columns of text.
std::vector<std::pair<int, int>> gutters(const std::vector<uchar>& columns, int minimumWidth) {
    std::vector<std::pair<int, int>> found;
    const auto first = std::find(columns.begin(), columns.end(), uchar(1));
    if (first == columns.end()) {
        return found;
    }
    const int begin = int(first - columns.begin());
    const int end = int(std::find(columns.rbegin(), columns.rend(), uchar(1)).base() - columns.begin());
    int blank = 0;
    for (int x = begin; x < end; ++x) {
        if (!columns[size_t(x)]) {
            ++blank;
            continue;
        }
        if (blank >= minimumWidth) {
            found.emplace_back(x - blank, x);
        }
        blank = 0;
    }
    return found;
}

// Rows [top, bottom) cut in the middle of every run of at least kMinBlankRunForCut rows that hold
// no ink in columns [left, right) and lie between inked rows; the cut rows, from top to bottom.
std::vector<int> blankRowCuts(const InkMap& ink, int top, int bottom, int left, int right) {
    std::vector<int> cuts;
    int run = 0;
    bool seenInk = false;
    for (int y = top; y < bottom; ++y) {
        if (!rowHasInk(ink, y, left, right)) {
            ++run;
            continue;
        }
        if (seenInk && run >= kMinBlankRunForCut) {
            cuts.push_back(y - run + run / 2);
        }
        seenInk = true;
        run = 0;
    }
    return cuts;
}

// The widths a run of blank columns must have to part two columns of text, from the height of a
// line of text. Twice that height, so that no space between words counts; or three quarters of it
// where lines that reach across the gap on both sides leave it blank all the way down, since the
// spaces of different lines do not line up in proportional text: columns set close together (a
// wide page of narrow columns) are parted there. Fixed-pitch text, whose spaces do line up (a
// manual page's justified lines and option lists, a listing's fields, aligned comments), is never
// parted, at a gutter of any width.
struct GutterWidths {
    double rowHeight = 16;
    int wide = 32;
    int narrow = 12;
};

GutterWidths gutterWidthsFor(const InkMap& ink) {
    GutterWidths widths;
    if (const std::optional<double> rowHeight = medianInkRowHeight(ink)) {
        widths.rowHeight = *rowHeight;
        widths.wide = std::max(16, int(2 * *rowHeight));
        widths.narrow = std::max(8, int(0.75 * *rowHeight));
    }
    return widths;
}

// Rows cut at rows blank across the page, with the first and the last of their columns holding ink.
struct Strip {
    int top = 0;
    int bottom = 0;
    int firstInk = 0;
    int lastInk = -1;

    // Whether the strip holds ink on both sides of the gap [first, end), and so leaves it blank
    // between its own words or columns.
    bool reachesAcross(const std::pair<int, int>& gap) const {
        return firstInk < gap.first && lastInk >= gap.second;
    }
};

// The strips on top of each other whose ink together leaves gutters: columns of text, or a sidebar
// beside a page.
struct RowRun {
    std::vector<Strip> strips;
    std::vector<uchar> columns;

    int top() const { return strips.front().top; }
    int bottom() const { return strips.back().bottom; }
};

// Whether `strip` goes on the column blocks of `run`, their ink together being `together`: a wide
// gutter stays, or a narrow one that both the run's last strip and this one reach across.
bool continuesRun(const RowRun& run, const Strip& strip, const std::vector<uchar>& together,
                  const GutterWidths& widths) {
    if (!gutters(together, widths.wide).empty()) {
        return true;
    }
    const std::vector<std::pair<int, int>> narrow = gutters(together, widths.narrow);
    return std::any_of(narrow.begin(), narrow.end(), [&](const std::pair<int, int>& gap) {
        return run.strips.back().reachesAcross(gap) && strip.reachesAcross(gap);
    });
}

// Where `run` is parted into column blocks: its wide gutters, and its narrow ones that rows of ink
// of at least three lines' height reach across, row by row: a strip may hold several lines, and one
// long line beside short ones leaves its own spaces blank. None where the text on both sides is
// fixed-pitch text on one grid (see CellGrid).
std::vector<std::pair<int, int>> columnGutters(const InkMap& ink, const RowRun& run,
                                               const std::vector<std::pair<int, int>>& extents,
                                               const GutterWidths& widths) {
    std::vector<std::pair<int, int>> parts;
    const std::vector<std::pair<int, int>> candidates = gutters(run.columns, widths.narrow);
    if (candidates.empty()) {
        return parts;
    }
    const std::vector<int> counts = ink.columnCounts(run.top(), run.bottom());
    const int firstInk =
        int(std::find(run.columns.begin(), run.columns.end(), uchar(1)) - run.columns.begin());
    const int endOfInk =
        int(std::find(run.columns.rbegin(), run.columns.rend(), uchar(1)).base() - run.columns.begin());
    const std::pair<CellGrid, double> around =
        CellGrid::likeliest(counts, firstInk, endOfInk, widths.rowHeight);
    for (size_t i = 0; i < candidates.size(); ++i) {
        const std::pair<int, int>& gap = candidates[i];
        int rowsAcross = 0;
        for (int y = run.top(); y < run.bottom(); ++y) {
            rowsAcross +=
                extents[size_t(y)].first < gap.first && extents[size_t(y)].second >= gap.second ? 1 : 0;
        }
        if (gap.second - gap.first < widths.wide && rowsAcross < 3 * widths.rowHeight) {
            continue;
        }
        const int left = i > 0 ? candidates[i - 1].second : firstInk;
        const int right = i + 1 < candidates.size() ? candidates[i + 1].first : endOfInk;
        if (!CellGrid::holdsBoth(counts, {left, gap.first}, {gap.second, right}, widths.rowHeight, around)) {
            parts.push_back(gap);
        }
    }
    return parts;
}

// The page is first cut at rows blank across its whole width into strips. Neighbouring strips whose
// ink together still leaves a gutter form one run of rows. Each run is parted at the middle of its
// gutters into column blocks, and each block is cut at its own blank rows, so that the lines of one
// column are never read together with those of the next. Bands come block by block, left to right,
// runs top to bottom: the reading order.
QList<TextBand> bandsOf(const InkMap& ink) {
    const int width = ink.width();
    const GutterWidths gutterWidths = gutterWidthsFor(ink);
    std::vector<int> stripEnds = blankRowCuts(ink, 0, ink.height(), 0, width);
    stripEnds.push_back(ink.height());

    std::vector<RowRun> runs;
    int top = 0;
    for (const int bottom : stripEnds) {
        std::vector<uchar> columns = inkColumns(ink, top, bottom);
        Strip strip{top, bottom, 0, -1};
        const auto first = std::find(columns.begin(), columns.end(), uchar(1));
        if (first != columns.end()) {
            strip.firstInk = int(first - columns.begin());
            strip.lastInk =
                int(std::find(columns.rbegin(), columns.rend(), uchar(1)).base() - columns.begin()) - 1;
        }
        top = bottom;
        if (!runs.empty()) {
            std::vector<uchar> together = runs.back().columns;
            for (size_t x = 0; x < together.size(); ++x) {
                together[x] |= columns[x];
            }
            if (continuesRun(runs.back(), strip, together, gutterWidths)) {
                runs.back().strips.push_back(strip);
                runs.back().columns = std::move(together);
                continue;
            }
        }
        runs.push_back({{strip}, std::move(columns)});
    }

    std::vector<std::pair<int, int>> extents(size_t(ink.height()));
    for (int y = 0; y < ink.height(); ++y) {
        extents[size_t(y)] = ink.inkExtent(y);
    }
    QList<TextBand> bands;
    for (const RowRun& run : runs) {
        const std::vector<std::pair<int, int>> parts = columnGutters(ink, run, extents, gutterWidths);
        int left = 0;
        for (size_t i = 0; i <= parts.size(); ++i) {
            const int right = i < parts.size() ? (parts[i].first + parts[i].second) / 2 : width;
            int bandTop = run.top();
            std::vector<int> cuts = blankRowCuts(ink, run.top(), run.bottom(), left, right);
            cuts.push_back(run.bottom());
            for (const int cut : cuts) {
                bands.append({left, bandTop, right - left, cut - bandTop});
                bandTop = cut;
            }
            left = right;
        }
    }
    return bands;
}

int upscaleFactorOf(const InkMap& ink, bool languageCorrection) {
    if (qint64(ink.width()) * ink.height() * 4 > kMaxUpscaledPixels) {
        return 1;
    }
    const std::optional<double> rowHeight = medianInkRowHeight(ink);
    if (!rowHeight) {
        return 1;
    }
    const double threshold =
        languageCorrection ? kUpscaleBelowXHeight : kUpscaleBelowXHeightWithoutDictionaries;
    return *rowHeight * kXHeightPerRowHeight < threshold ? 2 : 1;
}

} // namespace

std::optional<QRectF> RecognizedLine::boxOfRange(qsizetype start, qsizetype end) const {
    std::optional<QRectF> box;
    for (const RecognizedSymbol& symbol : symbols) {
        if (symbol.end <= start || symbol.start >= end || symbol.box.isEmpty()) {
            continue;
        }
        box = box ? box->united(symbol.box) : symbol.box;
    }
    return box;
}

QImage TextRecognizer::grayscaleForRecognition(const QImage& image) {
    return LumaImage::overWhite(image);
}

QList<TextBand> TextRecognizer::textBands(const QImage& gray) {
    if (gray.isNull() || gray.width() < 1 || gray.height() < 1) {
        return {};
    }
    return bandsOf(InkMap(gray, columnBackgrounds(gray)));
}

int TextRecognizer::upscaleFactorFor(const QImage& gray, bool languageCorrection) {
    if (gray.isNull() || gray.width() < 1 || gray.height() < 1) {
        return 1;
    }
    return upscaleFactorOf(InkMap(gray, columnBackgrounds(gray)), languageCorrection);
}

namespace {

// The band's rows, enlarged by `scale`, with `padding` rows of the columns' background above and
// below: text touching the page's edge then gets the margin the rest has. Where a column's own
// background stands out from the band's (the stipple of a window's frame), the band's is used in
// the padding: the engine reads every mark of its block as text, and a strip of such columns reads
// as a bar. `inked` tells, for each of the page's columns, whether it holds ink in the area's rows.
QImage bandImage(const QImage& gray, const std::vector<uchar>& backgrounds, const std::vector<uchar>& inked,
                 const QRect& area, int scale, int padding) {
    std::array<int, 256> histogram{};
    for (int x = area.left(); x <= area.right(); ++x) {
        ++histogram[backgrounds[size_t(x)]];
    }
    const uchar bandBackground =
        uchar(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
    // A column that stands out from the band's background and holds no ink of its own is a rule or
    // a window's border beside the text; cut short at the band's edges, the engine would read it as
    // a letter ("j001" for "001").
    std::vector<int> hidden;
    for (int x = area.left(); x <= area.right(); ++x) {
        if (isInk(backgrounds[size_t(x)], bandBackground) && !inked[size_t(x)]) {
            hidden.push_back(x - area.left());
        }
    }
    const int scaledHeight = area.height() * scale;
    QImage padded(area.width() * scale, scaledHeight + 2 * padding, QImage::Format_Grayscale8);
    if (padded.isNull()) {
        throw RecognitionError::recognitionFailed();
    }
    const size_t rowBytes = size_t(padded.width());
    if (scale == 1) {
        for (int y = 0; y < area.height(); ++y) {
            uchar* row = padded.scanLine(padding + y);
            std::memcpy(row, gray.constScanLine(area.top() + y) + area.left(), rowBytes);
            for (const int x : hidden) {
                row[x] = bandBackground;
            }
        }
    } else {
        QImage rows = gray.copy(area);
        if (rows.isNull()) {
            throw RecognitionError::recognitionFailed();
        }
        for (int y = 0; y < rows.height(); ++y) {
            uchar* row = rows.scanLine(y);
            for (const int x : hidden) {
                row[x] = bandBackground;
            }
        }
        rows = rows.scaled(rows.size() * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (rows.isNull()) {
            throw RecognitionError::recognitionFailed();
        }
        for (int y = 0; y < scaledHeight; ++y) {
            std::memcpy(padded.scanLine(padding + y), rows.constScanLine(y), rowBytes);
        }
    }
    std::vector<uchar> blank(rowBytes);
    for (size_t x = 0; x < rowBytes; ++x) {
        const uchar column =
            backgrounds[std::min(backgrounds.size() - 1, size_t(area.left()) + x / size_t(scale))];
        blank[x] = isInk(column, bandBackground) ? bandBackground : column;
    }
    for (int y = 0; y < padding; ++y) {
        std::memcpy(padded.scanLine(y), blank.data(), rowBytes);
        std::memcpy(padded.scanLine(padding + scaledHeight + y), blank.data(), rowBytes);
    }
    return padded;
}

QList<RecognizedLine> recognizeBand(const QImage& gray, const std::vector<uchar>& backgrounds,
                                    const InkMap& ink, const TextBand& band, int scale,
                                    const TextRecognitionSettings& settings, bool languageCorrection) {
    // Only the rows and columns around the band's ink are read: the recogniser's own analysis of
    // the page costs by the pixel, and screens are mostly empty margins and panels.
    const int bandRight = band.left + band.width;
    const int bandBottom = band.top + band.height;
    const std::vector<uchar> columns = inkColumns(ink, band.top, bandBottom, band.left, bandRight);
    const auto firstInk = std::find(columns.begin(), columns.end(), uchar(1));
    if (firstInk == columns.end()) {
        return {};
    }
    const int left = std::max(band.left, int(firstInk - columns.begin()) - kBandPadding);
    const int right = std::min(
        bandRight,
        int(std::find(columns.rbegin(), columns.rend(), uchar(1)).base() - columns.begin()) + kBandPadding);
    int top = band.top;
    while (!rowHasInk(ink, top, left, right)) {
        ++top;
    }
    int bottom = bandBottom;
    while (!rowHasInk(ink, bottom - 1, left, right)) {
        --bottom;
    }
    top = std::max(band.top, top - kBandPadding);
    bottom = std::min(bandBottom, bottom + kBandPadding);
    const BandPlacement placement{scale, left, top, kBandPadding};
    // The rows left out above and below hold no ink in these columns, so the band's columns tell
    // which of them hold ink in the rows read.
    const QImage input = bandImage(gray, backgrounds, columns, QRect(left, top, right - left, bottom - top),
                                   scale, placement.padding);
    QList<RecognizedLine> lines;
    // Screens are read at about 96 dots per inch.
    switch (RecognitionModule::shared().readLines(input, 96 * scale, settings, languageCorrection, lines)) {
    case RecognitionModule::Outcome::read:
        break;
    case RecognitionModule::Outcome::languageDataUnavailable:
        throw RecognitionError::languageDataUnavailable(settings.language);
    case RecognitionModule::Outcome::failed:
        throw RecognitionError::recognitionFailed();
    }
    for (RecognizedLine& line : lines) {
        line.box = placed(line.box, placement);
        for (RecognizedSymbol& symbol : line.symbols) {
            symbol.box = placed(symbol.box, placement);
        }
    }
    return lines;
}

} // namespace

QList<RecognizedLine> TextRecognizer::recognize(const QImage& image, const TextRecognitionSettings& settings,
                                                bool languageCorrection) {
    if (image.isNull() || image.width() < 1 || image.height() < 1) {
        return {};
    }
    const QImage gray = grayscaleForRecognition(image);
    if (gray.isNull()) {
        throw RecognitionError::recognitionFailed();
    }
    const std::vector<uchar> backgrounds = columnBackgrounds(gray);
    const InkMap ink(gray, backgrounds);
    // One factor for the whole page, so that every band reads its text at the same size.
    const int scale = upscaleFactorOf(ink, languageCorrection);
    const QList<TextBand> bands = bandsOf(ink);
    std::vector<QList<RecognizedLine>> bandLines(size_t(bands.size()));
    PoolThread::forEach(bands.size(), [&](qsizetype index) {
        bandLines[size_t(index)] =
            recognizeBand(gray, backgrounds, ink, bands[index], scale, settings, languageCorrection);
    });
    QList<RecognizedLine> lines;
    for (QList<RecognizedLine>& band : bandLines) {
        lines.append(std::move(band));
    }
    return lines;
}

} // namespace vantorell
