#pragma once

#include "VantorellCore/Export/GIFFrameArea.h"

#include <QImage>

#include <libimagequant.h>

#include <cstddef>
#include <vector>

namespace vantorell {

// Counts the colours the palette must serve. Screen content repeats a colour in long runs, so a run
// is counted at once. When a recording holds more colours than the table may, neighbouring ones are
// merged by dropping low bits, which keeps its memory bounded: a palette cannot tell them apart.
class GIFColorCounter {
public:
    GIFColorCounter() : keys_(kInitialSlots, 0), counts_(kInitialSlots, 0) {}

    void add(const QImage& frame, const GIFFrameArea& area);

    std::vector<liq_histogram_entry> entries() const;

private:
    static constexpr size_t kInitialSlots = size_t(1) << 12;
    static constexpr size_t kMaxColors = size_t(1) << 16;

    // `pixel` is an RGB32 pixel; the key is 0x00RRGGBB + 1, 0 marks a free slot.
    void insert(QRgb pixel, quint32 count);

    void place(quint32 key, quint32 count);

    void rebuild(size_t slotCount);

    void coarsen();

    std::vector<quint32> keys_;
    std::vector<quint32> counts_;
    size_t used_ = 0;
    int droppedBits_ = 0;
    quint32 mask_ = 0x00ffffff;
};

} // namespace vantorell
