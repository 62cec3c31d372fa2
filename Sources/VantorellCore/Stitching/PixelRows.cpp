#include "VantorellCore/Stitching/PixelRows.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vantorell {

QImage PixelRows::readableForm(const QImage& image) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return {};
    // Both formats hold premultiplied 0xAARRGGBB words (RGB32 is opaque), so their pixels are read
    // as they stand; any other format is premultiplied the way the library converts it.
    const bool readable =
        image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied;
    return readable ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::optional<PixelRows> PixelRows::of(const QImage& image) {
    PixelRows rows;
    rows.image_ = readableForm(image);
    if (rows.image_.isNull())
        return std::nullopt;
    rows.width_ = rows.image_.width();
    rows.height_ = rows.image_.height();
    rows.bits_ = rows.image_.constBits();
    rows.bytesPerLine_ = std::size_t(rows.image_.bytesPerLine());
    return rows;
}

PixelRows PixelRows::band(int firstRow, int rowCount) const {
    PixelRows view = *this;
    view.firstRow_ = firstRow_ + firstRow;
    view.height_ = rowCount;
    return view;
}

int PixelRows::differingPixels(const PixelRows& a, int rowA, const PixelRows& b, int rowB, int limit) {
    const QRgb* p = a.row(rowA);
    const QRgb* q = b.row(rowB);
    const int width = a.width_;
    if (std::memcmp(p, q, std::size_t(width) * sizeof(QRgb)) == 0)
        return 0;
    int count = 0;
    int x = 0;
    for (; x + 4 <= width && count < limit; x += 4)
        count += std::popcount(differingOfFour(p + x, q + x));
    for (; x < width && count < limit; ++x)
        count += pixelsDiffer(p[x], q[x]);
    return std::min(count, limit);
}

} // namespace vantorell
