#include "VantorellCore/Stitching/PixelRows.h"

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
    const QImage source = readableForm(image);
    if (source.isNull())
        return std::nullopt;

    PixelRows rows;
    rows.width_ = source.width();
    rows.height_ = source.height();
    auto pixels = std::make_shared<std::vector<QRgb>>(std::size_t(rows.width_) * std::size_t(rows.height_));
    auto hashes = std::make_shared<std::vector<std::uint64_t>>(std::size_t(rows.height_));
    for (int y = 0; y < rows.height_; ++y) {
        QRgb* out = pixels->data() + std::size_t(y) * std::size_t(rows.width_);
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        // Alpha is not compared: an opaque capture may carry 0 or 255 there.
        std::uint64_t hash = 1469598103934665603ull;
        for (int x = 0; x < rows.width_; ++x) {
            out[x] = line[x] & 0x00ffffffu;
            hash = (hash ^ out[x]) * 1099511628211ull;
        }
        (*hashes)[std::size_t(y)] = hash;
    }
    rows.pixels_ = std::move(pixels);
    rows.hashes_ = std::move(hashes);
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
    if (a.hash(rowA) == b.hash(rowB) && std::memcmp(p, q, std::size_t(width) * sizeof(QRgb)) == 0)
        return 0;
    int count = 0;
    for (int x = 0; x < width && count < limit; ++x)
        count += pixelsDiffer(p[x], q[x]);
    return count;
}

} // namespace vantorell
