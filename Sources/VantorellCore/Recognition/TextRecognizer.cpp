#include "VantorellCore/Recognition/TextRecognizer.h"

#include "VantorellCore/Recognition/RecognitionError.h"
#include "VantorellCore/Recognition/RecognitionModule.h"
#include "VantorellCore/Support/LumaImage.h"
#include "VantorellCore/Support/PoolThread.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace vantorell {

namespace {

// Text whose x-height is below this many pixels is enlarged before recognition. The engine's cost
// grows with the width of a line in pixels, so twice the size is twice the work; screen text of
// menu size and up (an x-height of about seven pixels) reads as well at its own size.
constexpr double kUpscaleBelowXHeight = 6.0;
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

// Median height of the runs of rows holding ink, measured in vertical strips so that lines of
// neighbouring columns with other baselines do not merge into one tall run.
std::optional<double> medianInkRowHeight(const QImage& gray) {
    std::array<qint64, 256> histogram{};
    for (int y = 0; y < gray.height(); ++y) {
        const uchar* row = gray.constScanLine(y);
        for (int x = 0; x < gray.width(); ++x) {
            ++histogram[row[x]];
        }
    }
    const int background = int(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
    constexpr int kInkContrast = 48;
    constexpr int kStripWidth = 240;
    std::vector<int> runs;
    for (int stripLeft = 0; stripLeft < gray.width(); stripLeft += kStripWidth) {
        const int stripRight = std::min(gray.width(), stripLeft + kStripWidth);
        int run = 0;
        for (int y = 0; y <= gray.height(); ++y) {
            bool ink = false;
            if (y < gray.height()) {
                const uchar* row = gray.constScanLine(y);
                for (int x = stripLeft; x < stripRight && !ink; ++x) {
                    ink = std::abs(int(row[x]) - background) > kInkContrast;
                }
            }
            if (ink) {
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

// The most common grey value of each column, from a sample of rows: the background that ink in
// that column stands out from. Per column rather than per page, so that a sidebar or a panel of
// another shade does not count as ink.
std::vector<uchar> columnBackgrounds(const QImage& gray) {
    const int width = gray.width();
    const int step = std::max(1, gray.height() / 256);
    std::vector<quint16> histograms(size_t(width) * 256, 0);
    for (int y = 0; y < gray.height(); y += step) {
        const uchar* row = gray.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            ++histograms[size_t(x) * 256 + row[x]];
        }
    }
    std::vector<uchar> backgrounds(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) {
        const quint16* histogram = histograms.data() + size_t(x) * 256;
        backgrounds[size_t(x)] = uchar(std::max_element(histogram, histogram + 256) - histogram);
    }
    return backgrounds;
}

bool isInk(uchar value, uchar background) {
    return std::abs(int(value) - int(background)) > kBandInkContrast;
}

// Whether row `row` holds ink in columns [left, right).
bool rowHasInk(const uchar* row, const std::vector<uchar>& backgrounds, int left, int right) {
    unsigned ink = 0;
    for (int x = left; x < right; ++x) {
        ink |= unsigned(isInk(row[x], backgrounds[size_t(x)]));
    }
    return ink != 0;
}

// Which of the page's columns hold ink in rows [top, bottom); only columns [left, right) are
// looked at, the others count as blank.
std::vector<uchar> inkColumns(const QImage& gray, const std::vector<uchar>& backgrounds, int top, int bottom,
                              int left, int right) {
    std::vector<uchar> columns(backgrounds.size(), 0);
    for (int y = top; y < bottom; ++y) {
        const uchar* row = gray.constScanLine(y);
        for (int x = left; x < right; ++x) {
            columns[size_t(x)] |= uchar(isInk(row[x], backgrounds[size_t(x)]));
        }
    }
    return columns;
}

std::vector<uchar> inkColumns(const QImage& gray, const std::vector<uchar>& backgrounds, int top,
                              int bottom) {
    return inkColumns(gray, backgrounds, top, bottom, 0, gray.width());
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
std::vector<int> blankRowCuts(const QImage& gray, const std::vector<uchar>& backgrounds, int top, int bottom,
                              int left, int right) {
    std::vector<int> cuts;
    int run = 0;
    bool seenInk = false;
    for (int y = top; y < bottom; ++y) {
        if (!rowHasInk(gray.constScanLine(y), backgrounds, left, right)) {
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

// The width a run of blank columns must have to part two columns of text: twice the median height
// of the runs of inked rows, so that the space between words never counts.
int gutterWidthFor(const QImage& gray, const std::vector<uchar>& backgrounds) {
    std::vector<int> textRowHeights;
    int run = 0;
    for (int y = 0; y <= gray.height(); ++y) {
        if (y < gray.height() && rowHasInk(gray.constScanLine(y), backgrounds, 0, gray.width())) {
            ++run;
        } else if (run > 0) {
            // Rules and specks are no text rows.
            if (run >= 4) {
                textRowHeights.push_back(run);
            }
            run = 0;
        }
    }
    if (textRowHeights.empty()) {
        return 32;
    }
    std::nth_element(textRowHeights.begin(), textRowHeights.begin() + qsizetype(textRowHeights.size() / 2),
                     textRowHeights.end());
    return std::max(16, 2 * textRowHeights[textRowHeights.size() / 2]);
}

// The page is first cut at rows blank across its whole width into strips. Neighbouring strips whose
// ink together still leaves a gutter form one run of rows: columns of text, or a sidebar beside a
// page. Each run is parted at the middle of the gutters of its vertical ink projection into column
// blocks, and each block is cut at its own blank rows, so that the lines of one column are never
// read together with those of the next. Bands come block by block, left to right, runs top to
// bottom: the reading order.
QList<TextBand> bandsOf(const QImage& gray, const std::vector<uchar>& backgrounds) {
    const int width = gray.width();
    const int gutterWidth = gutterWidthFor(gray, backgrounds);
    std::vector<int> stripEnds = blankRowCuts(gray, backgrounds, 0, gray.height(), 0, width);
    stripEnds.push_back(gray.height());

    struct RowRun {
        int top = 0;
        int bottom = 0;
        std::vector<uchar> columns;
    };
    std::vector<RowRun> runs;
    int top = 0;
    for (const int bottom : stripEnds) {
        std::vector<uchar> columns = inkColumns(gray, backgrounds, top, bottom);
        if (!runs.empty()) {
            std::vector<uchar> together = runs.back().columns;
            for (size_t x = 0; x < together.size(); ++x) {
                together[x] |= columns[x];
            }
            if (!gutters(together, gutterWidth).empty()) {
                runs.back().bottom = bottom;
                runs.back().columns = std::move(together);
                top = bottom;
                continue;
            }
        }
        runs.push_back({top, bottom, std::move(columns)});
        top = bottom;
    }

    QList<TextBand> bands;
    for (const RowRun& run : runs) {
        const std::vector<std::pair<int, int>> parts = gutters(run.columns, gutterWidth);
        if (parts.empty()) {
            bands.append({0, run.top, width, run.bottom - run.top});
            continue;
        }
        int left = 0;
        for (size_t i = 0; i <= parts.size(); ++i) {
            const int right = i < parts.size() ? (parts[i].first + parts[i].second) / 2 : width;
            int bandTop = run.top;
            std::vector<int> cuts = blankRowCuts(gray, backgrounds, run.top, run.bottom, left, right);
            cuts.push_back(run.bottom);
            for (const int cut : cuts) {
                bands.append({left, bandTop, right - left, cut - bandTop});
                bandTop = cut;
            }
            left = right;
        }
    }
    return bands;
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
    return bandsOf(gray, columnBackgrounds(gray));
}

int TextRecognizer::upscaleFactorFor(const QImage& gray) {
    if (qint64(gray.width()) * gray.height() * 4 > kMaxUpscaledPixels) {
        return 1;
    }
    const std::optional<double> rowHeight = medianInkRowHeight(gray);
    if (!rowHeight) {
        return 1;
    }
    return *rowHeight * kXHeightPerRowHeight < kUpscaleBelowXHeight ? 2 : 1;
}

namespace {

// The band's rows, enlarged by `scale`, with `padding` rows of the columns' background above and
// below: text touching the page's edge then gets the margin the rest has. Where a column's own
// background stands out from the band's (the stipple of a window's frame), the band's is used in
// the padding: the engine reads every mark of its block as text, and a strip of such columns reads
// as a bar.
QImage bandImage(const QImage& gray, const std::vector<uchar>& backgrounds, const QRect& area, int scale,
                 int padding) {
    std::array<int, 256> histogram{};
    for (int x = area.left(); x <= area.right(); ++x) {
        ++histogram[backgrounds[size_t(x)]];
    }
    const uchar bandBackground =
        uchar(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
    QImage rows = gray.copy(area);
    // A column that stands out from the band's background and holds no ink of its own is a rule or
    // a window's border beside the text; cut short at the band's edges, the engine would read it as
    // a letter ("j001" for "001").
    for (int x = area.left(); x <= area.right(); ++x) {
        const uchar column = backgrounds[size_t(x)];
        if (!isInk(column, bandBackground)) {
            continue;
        }
        bool inked = false;
        for (int y = area.top(); y <= area.bottom() && !inked; ++y) {
            inked = isInk(gray.constScanLine(y)[x], column);
        }
        if (!inked) {
            for (int y = 0; y < rows.height(); ++y) {
                rows.scanLine(y)[x - area.left()] = bandBackground;
            }
        }
    }
    if (scale != 1) {
        rows = rows.scaled(rows.size() * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QImage padded(rows.width(), rows.height() + 2 * padding, QImage::Format_Grayscale8);
    if (rows.isNull() || padded.isNull()) {
        throw RecognitionError::recognitionFailed();
    }
    const size_t rowBytes = size_t(rows.width());
    std::vector<uchar> blank(rowBytes);
    for (size_t x = 0; x < rowBytes; ++x) {
        const uchar column =
            backgrounds[std::min(backgrounds.size() - 1, size_t(area.left()) + x / size_t(scale))];
        blank[x] = isInk(column, bandBackground) ? bandBackground : column;
    }
    for (int y = 0; y < padded.height(); ++y) {
        const bool inBand = y >= padding && y < padding + rows.height();
        std::memcpy(padded.scanLine(y), inBand ? rows.constScanLine(y - padding) : blank.data(), rowBytes);
    }
    return padded;
}

QList<RecognizedLine> recognizeBand(const QImage& gray, const std::vector<uchar>& backgrounds,
                                    const TextBand& band, int scale, const TextRecognitionSettings& settings,
                                    bool languageCorrection) {
    // Only the rows and columns around the band's ink are read: the recogniser's own analysis of
    // the page costs by the pixel, and screens are mostly empty margins and panels.
    const int bandRight = band.left + band.width;
    const int bandBottom = band.top + band.height;
    const std::vector<uchar> columns =
        inkColumns(gray, backgrounds, band.top, bandBottom, band.left, bandRight);
    const auto firstInk = std::find(columns.begin(), columns.end(), uchar(1));
    if (firstInk == columns.end()) {
        return {};
    }
    const int left = std::max(band.left, int(firstInk - columns.begin()) - kBandPadding);
    const int right = std::min(
        bandRight,
        int(std::find(columns.rbegin(), columns.rend(), uchar(1)).base() - columns.begin()) + kBandPadding);
    int top = band.top;
    while (!rowHasInk(gray.constScanLine(top), backgrounds, left, right)) {
        ++top;
    }
    int bottom = bandBottom;
    while (!rowHasInk(gray.constScanLine(bottom - 1), backgrounds, left, right)) {
        --bottom;
    }
    top = std::max(band.top, top - kBandPadding);
    bottom = std::min(bandBottom, bottom + kBandPadding);
    const BandPlacement placement{scale, left, top, kBandPadding};
    const QImage input =
        bandImage(gray, backgrounds, QRect(left, top, right - left, bottom - top), scale, placement.padding);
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
    // One factor for the whole page, so that every band reads its text at the same size.
    const int scale = upscaleFactorFor(gray);
    const std::vector<uchar> backgrounds = columnBackgrounds(gray);
    const QList<TextBand> bands = bandsOf(gray, backgrounds);
    std::vector<QList<RecognizedLine>> bandLines(size_t(bands.size()));
    PoolThread::forEach(bands.size(), [&](qsizetype index) {
        bandLines[size_t(index)] =
            recognizeBand(gray, backgrounds, bands[index], scale, settings, languageCorrection);
    });
    QList<RecognizedLine> lines;
    for (QList<RecognizedLine>& band : bandLines) {
        lines.append(std::move(band));
    }
    return lines;
}

} // namespace vantorell
