#pragma once

#include "VantorellCore/Stitching/PixelRows.h"
#include "VantorellCore/Stitching/SampledRows.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vantorell {

// Compares the interior of a frame with the previous one's at every shift, by every pixel, since
// two lines of a terminal or a list may differ only in a digit that sampled columns miss.
//
// At the right shift the page's pixels agree exactly; only what does not scroll with the page
// differs: a scroll bar's thumb, a caret, a clock. Those stay in their own columns and change there
// in one or two short runs of rows, so such columns are left out, and in all others a shift must
// match every pixel. A shift is only used when no other one comes close to matching as well: a
// page that repeats itself (lines alike, numbered lines that jumped past the frame) has no such
// shift. Overlaps shorter than a sixteenth of the frame are not tried: a fragment of a line says
// too little.
//
// The frames' samples, where given, rule out most shifts and settle whether the page moved at all
// without reading the frames: a sampled column is left out or not by its own pixels alone, so the
// differing pixels the samples show are a part of those every pixel would show. Whether another
// column belongs to the page is only read, a cache line of columns at a time, where a shift that
// the samples left standing differs in it.
class ShiftSearch {
public:
    // A verified overlap is at least this many rows.
    static constexpr int minimumOverlap = 12;

    // The samples, when given, must be of the same rows as the pixels.
    ShiftSearch(const PixelRows& previous, const PixelRows& current,
                const SampledRows* previousSamples = nullptr, const SampledRows* currentSamples = nullptr);

    bool sameAt(int shift) const;

    // The shift, from 1 up to `highest`, at which the page agrees exactly, when it is the only one;
    // 0 when only what does not scroll changed; none otherwise.
    std::optional<int> certainShift(int highest);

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
    std::optional<BandedShift> bandedShift(int topZone, int bottomZone);

private:
    // Per column, the separate runs of rows and the rows in which the frames laid over each other
    // unmoved differ; a column is the page's unless it changed in only one or two short runs.
    struct ColumnChanges {
        int runs = 0;
        int rows = 0;
        bool differedAbove = false;

        void add(bool differs) {
            runs += differs && !differedAbove;
            rows += differs;
            differedAbove = differs;
        }
        bool ofThePage(int height) const;
    };

    void findPageColumns();
    bool isPageColumn(int x);
    void readColumnBlock(int block);
    bool samplesShowThePageChanged();
    int sampledPageDifferences(int shift, int limit) const;
    bool agreesAt(int shift, int r) const;
    int differingPagePixels(int shift, int limit);

    const PixelRows& previous_;
    const PixelRows& current_;
    const SampledRows* previousSamples_ = nullptr;
    const SampledRows* currentSamples_ = nullptr;
    int width_;
    int height_;
    // Per column: -1 while not yet read, else whether it is the page's.
    std::vector<std::int8_t> pageColumn_;
    int columnBlocksRead_ = 0;
    bool allColumnsRead_ = false;
    std::vector<int> pageColumns_;
    // Per sampled column, whether it is the page's.
    std::vector<char> sampledPageColumn_;
};

} // namespace vantorell
