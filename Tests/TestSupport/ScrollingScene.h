#pragma once

#include <QImage>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace vantorell::testing {

// A tall page seen through a window with fixed bands: every frame shows the same header rows on top,
// the page from some row offset in the middle and the same footer rows at the bottom.
struct ScrollingScene {
    QImage header;
    QImage page;
    QImage footer;
    int height = 0;
    // For pages of text lines: rows per line and the number of lines.
    int lineHeight = 0;
    int lineCount = 0;

    // Every row of header, footer and page a flat colour unlike any other row's, so that a row
    // compared with any row but its own differs by far more than any threshold.
    static ScrollingScene distinctRows(int width, int height, int headerRows, int footerRows, int pageRows,
                                       std::uint32_t seed);

    // Lines of dark glyph strokes on white with some picture blocks, under a toolbar and above a
    // status bar: what a scrolled document looks like.
    static ScrollingScene textPage(int width, int height, int headerRows, int footerRows, int pageRows,
                                   std::uint32_t seed);

    // Lines of real text, black on white, one every `lineHeight` rows from the page's top, under a
    // toolbar of `headerRows` with a title (none for 0): a terminal's scrollback or a document.
    // `monospace` picks a terminal's font, else a proportional one.
    static ScrollingScene textLines(int width, int height, int headerRows, const QStringList& lines,
                                    bool monospace, int lineHeight);
    // A terminal's status row of `rows`: `text` in the terminal's font, dark on white, or white on
    // a dark bar as wide as the text when `reverse`, as a pager shows its prompt.
    static QImage statusRow(int width, int rows, const QString& text, bool reverse);
    // "1", "2", … as `seq` prints them, from `first`, `count` lines.
    static QStringList numberedLines(int first, int count);
    // Sentences of words from a fixed list, each line a different length, some lines empty.
    static QStringList proseLines(int count, std::uint32_t seed);

    struct Named;
    // Pages of real text, `lines` lines each, where lines look alike to anything that samples them:
    // numbered lines that differ in a digit, as wide as a window, half as wide and as narrow as the
    // number column, and prose of varying line lengths, bare and under a fixed toolbar.
    static std::vector<Named> textPages(int lines);

    // For a page made by textLines: the share (0…1) of its lines from the first to the one at the
    // bottom of the frame at `lastOffset` that `stitched` holds, each once and in order, found by
    // their rows in the page.
    double shareOfLinesKept(const QImage& stitched, int lastOffset) const;

    int width() const { return page.width(); }
    int interiorRows() const { return height - header.height() - footer.height(); }

    // The frame showing the page from row `offset`; `otherFooter` and `otherHeader` replace the
    // footer and the header when given.
    QImage frame(int offset, const QImage& otherFooter = {}, const QImage& otherHeader = {}) const;

    // What stitching frames up to one showing row `lastOffset` must give: the header, the page down
    // to the bottom of that frame, and `lastFooter` (or the footer).
    QImage expectedStitch(int lastOffset, const QImage& lastFooter = {}) const;
};

struct ScrollingScene::Named {
    const char* name;
    ScrollingScene scene;
};

// Rows of flat colours, no two of them alike.
QImage distinctRowBand(int width, int rows, std::uint32_t seed);

// Adds +1 or −1 to a quarter of the colour bytes, chosen at random.
QImage withNoise(const QImage& frame, std::uint32_t seed);

// The first row in which the two images differ, -1 when they are the same size and pixels, or
// -2 when their sizes differ. Opaque images of any format compare by their colours.
int firstDifferentRow(const QImage& actual, const QImage& expected);

// The largest difference of one colour channel between two images of the same size.
int largestChannelDifference(const QImage& actual, const QImage& expected);

} // namespace vantorell::testing
