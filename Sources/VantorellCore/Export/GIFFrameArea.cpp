#include "VantorellCore/Export/GIFFrameArea.h"

#include <cstring>

namespace vantorell {

GIFFrameArea GIFFrameArea::wholeOf(const QImage& image) {
    return {0, 0, image.width(), image.height()};
}

GIFFrameArea GIFFrameArea::changed(const QImage& previous, const QImage& current) {
    const int width = current.width();
    const int height = current.height();
    const size_t rowBytes = size_t(width) * 4;
    const auto rowDiffers = [&](int y) {
        return std::memcmp(previous.constScanLine(y), current.constScanLine(y), rowBytes) != 0;
    };
    int top = 0;
    while (top < height && !rowDiffers(top))
        ++top;
    if (top == height)
        return {};
    int bottom = height - 1;
    while (!rowDiffers(bottom))
        --bottom;
    int left = width;
    int right = -1;
    for (int y = top; y <= bottom; ++y) {
        const auto* before = reinterpret_cast<const quint32*>(previous.constScanLine(y));
        const auto* after = reinterpret_cast<const quint32*>(current.constScanLine(y));
        int x = 0;
        while (x < left && before[x] == after[x])
            ++x;
        left = x;
        x = width - 1;
        while (x > right && before[x] == after[x])
            --x;
        right = x;
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

} // namespace vantorell
