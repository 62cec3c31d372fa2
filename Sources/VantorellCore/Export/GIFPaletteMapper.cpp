#include "VantorellCore/Export/GIFPaletteMapper.h"

#include <algorithm>
#include <climits>

namespace vantorell {

GIFPaletteMapper::GIFPaletteMapper(const liq_palette& palette) : count_(int(std::max(1u, palette.count))) {
    for (int i = 0; i < kSlots; ++i) {
        const liq_color color = i < int(palette.count) ? palette.entries[i] : palette.entries[0];
        red_[size_t(i)] = color.r;
        green_[size_t(i)] = color.g;
        blue_[size_t(i)] = color.b;
    }
}

void GIFPaletteMapper::remap(const QImage& frame, const QImage& previous, const GIFFrameArea& area,
                             std::uint8_t* indices) {
    const int width = area.width;
    // Errors in sixteenths of a level, for this row and the next, with a pixel of room at each end.
    thisRow_.assign(size_t(width + 2) * 3, 0);
    nextRow_.assign(size_t(width + 2) * 3, 0);
    for (int y = 0; y < area.height; ++y) {
        const auto* source = reinterpret_cast<const QRgb*>(frame.constScanLine(area.y + y)) + area.x;
        const auto* before = previous.isNull()
                                 ? nullptr
                                 : reinterpret_cast<const QRgb*>(previous.constScanLine(area.y + y)) + area.x;
        std::uint8_t* out = indices + size_t(y) * size_t(width);
        const bool forward = y % 2 == 0;
        const int step = forward ? 1 : -1;
        for (int i = 0; i < width; ++i) {
            const int x = forward ? i : width - 1 - i;
            // Slot x + 1 of the error rows holds pixel x.
            int* here = thisRow_.data() + size_t(x + 1) * 3;
            const int carried[3] = {here[0], here[1], here[2]};
            // Emptied as it is read: this row serves as the next but one.
            here[0] = here[1] = here[2] = 0;
            const QRgb pixel = source[x];
            if (before && before[x] == pixel) {
                out[x] = nearest(pixel & 0xffffff);
                continue;
            }
            // Seven eighths of what was carried here, so that errors do not pile up along a row;
            // less than a level or so is not worth a dot of another colour.
            const int shift[3] = {roundedSixteenths(carried[0] * 7 / 8),
                                  roundedSixteenths(carried[1] * 7 / 8),
                                  roundedSixteenths(carried[2] * 7 / 8)};
            const bool dithered = shift[0] * shift[0] + shift[1] * shift[1] + shift[2] * shift[2] >= 2;
            const int r = dithered ? std::clamp(qRed(pixel) + shift[0], 0, 255) : qRed(pixel);
            const int g = dithered ? std::clamp(qGreen(pixel) + shift[1], 0, 255) : qGreen(pixel);
            const int b = dithered ? std::clamp(qBlue(pixel) + shift[2], 0, 255) : qBlue(pixel);
            const int index = nearest(quint32(r) << 16 | quint32(g) << 8 | quint32(b));
            out[x] = std::uint8_t(index);
            const int error[3] = {r - red_[size_t(index)], g - green_[size_t(index)],
                                  b - blue_[size_t(index)]};
            if (error[0] == 0 && error[1] == 0 && error[2] == 0)
                continue;
            const int squared = error[0] * error[0] + error[1] * error[1] + error[2] * error[2];
            const int share = squared > kLargeErrorSquared ? 3 : 4;
            int* ahead = here + step * 3;
            int* below = nextRow_.data() + size_t(x + 1) * 3;
            for (int c = 0; c < 3; ++c) {
                const int e = error[c] * share; // in quarters: the full error is 4
                ahead[c] += e * 7 / 4;
                below[c - step * 3] += e * 3 / 4;
                below[c] += e * 5 / 4;
                below[c + step * 3] += e / 4;
            }
        }
        // What fell beyond either end goes nowhere.
        std::fill_n(thisRow_.begin(), 3, 0);
        std::fill_n(thisRow_.end() - 3, 3, 0);
        std::swap(thisRow_, nextRow_);
    }
}

int GIFPaletteMapper::nearest(quint32 rgb) {
    if (rgb == lastColor_)
        return lastIndex_;
    const quint32 key = rgb + 1;
    const size_t slot = (key * 0x9E3779B1u) >> (32 - kCacheBits);
    lastColor_ = rgb;
    if (cacheKeys_[slot] == key) {
        lastIndex_ = cacheIndices_[slot];
        return lastIndex_;
    }
    const int r = int(rgb >> 16);
    const int g = int(rgb >> 8 & 0xff);
    const int b = int(rgb & 0xff);
    int best = 0;
    int bestDistance = INT_MAX;
    for (int i = 0; i < count_; ++i) {
        const int dr = r - red_[size_t(i)];
        const int dg = g - green_[size_t(i)];
        const int db = b - blue_[size_t(i)];
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    cacheKeys_[slot] = key;
    cacheIndices_[slot] = std::uint8_t(best);
    lastIndex_ = best;
    return best;
}

} // namespace vantorell
