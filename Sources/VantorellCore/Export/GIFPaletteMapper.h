#pragma once

#include "VantorellCore/Export/GIFFrameArea.h"

#include <QImage>

#include <libimagequant.h>

#include <array>
#include <cstdint>
#include <vector>

namespace vantorell {

// Maps pixels to the palette's nearest colours with Floyd-Steinberg error diffusion, in serpentine
// order. Screen content is mostly flat colours the palette holds exactly, which leave no error and
// stay exact; what a colour leaves over is carried to its neighbours, as gradients and photos need,
// but a large error (a hard edge between colours the palette lacks) is carried only in part, so it
// does not spread as noise into the flat areas beside it.
//
// A recording's frames repeat the same few thousand colours, so the nearest entry of each colour is
// remembered: the search over the palette runs only for colours not seen before, and a frame costs
// about the same however long the recording is.
class GIFPaletteMapper {
public:
    explicit GIFPaletteMapper(const liq_palette& palette);

    // Fills `indices` (area.width x area.height, row by row) with the palette entries for `area` of
    // the RGB32 `frame`. Pixels the same in `previous` (when not null) are left as the viewer shows
    // them, whatever they are sent as: they get their colour's nearest entry, carry no error on, and
    // take none, so a still background beside moving text is not dithered for nothing.
    void remap(const QImage& frame, const QImage& previous, const GIFFrameArea& area, std::uint8_t* indices);

private:
    static constexpr int kSlots = 256;
    static constexpr int kCacheBits = 16;
    // An error beyond 64 levels (a hard edge between colours the palette lacks) is only carried
    // three quarters on.
    static constexpr int kLargeErrorSquared = 64 * 64;

    static int roundedSixteenths(int value) { return value >= 0 ? (value + 8) >> 4 : -((8 - value) >> 4); }

    // The entry nearest to 0xRRGGBB.
    int nearest(quint32 rgb);

    int count_;
    std::array<int, kSlots> red_{};
    std::array<int, kSlots> green_{};
    std::array<int, kSlots> blue_{};
    std::vector<quint32> cacheKeys_ = std::vector<quint32>(size_t(1) << kCacheBits, 0);
    std::vector<std::uint8_t> cacheIndices_ = std::vector<std::uint8_t>(size_t(1) << kCacheBits, 0);
    std::vector<int> thisRow_;
    std::vector<int> nextRow_;
    // The colour looked up last and its entry: neighbouring pixels mostly share their colour.
    quint32 lastColor_ = 0xffffffffu;
    int lastIndex_ = 0;
};

} // namespace vantorell
