#include "VantorellCore/Support/LumaImage.h"

#include <cstdint>

namespace vantorell {

namespace {

// Byte positions of red, green, blue and alpha in a pixel as stored in memory.
struct Layout {
    int red;
    int green;
    int blue;
    int alpha;
};

inline std::uint32_t lumaOf(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    return (77 * red + 150 * green + 29 * blue + 128) >> 8;
}

// Over white, a premultiplied pixel shows as its colour plus the white let through, 255 - alpha;
// luma being linear, the grey value composes the same way.
template <bool Premultiplied, bool Opaque>
void convertRows(const QImage& source, QImage& gray, Layout layout) {
    const int width = source.width();
    for (int y = 0; y < source.height(); ++y) {
        const uchar* in = source.constScanLine(y);
        uchar* out = gray.scanLine(y);
        for (int x = 0; x < width; ++x, in += 4) {
            const std::uint32_t luma = lumaOf(in[layout.red], in[layout.green], in[layout.blue]);
            if constexpr (Opaque) {
                out[x] = uchar(luma);
            } else {
                const std::uint32_t alpha = in[layout.alpha];
                const std::uint32_t shown =
                    Premultiplied ? luma + (255 - alpha) : (luma * alpha + 255 * (255 - alpha) + 127) / 255;
                out[x] = uchar(shown > 255 ? 255 : shown);
            }
        }
    }
}

} // namespace

QImage LumaImage::overWhite(const QImage& image) {
    if (image.isNull() || image.format() == QImage::Format_Grayscale8) {
        return image;
    }
    // 32-bit ARGB formats keep the pixel as one native integer: blue comes first in memory on a
    // little-endian machine. The RGBA8888 family keeps its bytes in that order everywhere.
    constexpr bool little = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
    constexpr Layout argb = little ? Layout{2, 1, 0, 3} : Layout{1, 2, 3, 0};
    constexpr Layout rgba{0, 1, 2, 3};
    QImage source = image;
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        break;
    default:
        // Rare on this path (screens give 32-bit pixels): brought to a format the loop reads.
        source = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                               : QImage::Format_RGB32);
        if (source.isNull()) {
            return {};
        }
    }
    QImage gray(source.size(), QImage::Format_Grayscale8);
    if (gray.isNull()) {
        return {};
    }
    switch (source.format()) {
    case QImage::Format_RGB32:
        convertRows<false, true>(source, gray, argb);
        break;
    case QImage::Format_ARGB32:
        convertRows<false, false>(source, gray, argb);
        break;
    case QImage::Format_ARGB32_Premultiplied:
        convertRows<true, false>(source, gray, argb);
        break;
    case QImage::Format_RGBX8888:
        convertRows<false, true>(source, gray, rgba);
        break;
    case QImage::Format_RGBA8888:
        convertRows<false, false>(source, gray, rgba);
        break;
    default:
        convertRows<true, false>(source, gray, rgba);
        break;
    }
    return gray;
}

} // namespace vantorell
