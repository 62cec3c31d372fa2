#include "VantorellCore/Stitching/SampledRows.h"

#include "VantorellCore/Stitching/PixelRows.h"

#include <cstdlib>

namespace vantorell {

std::optional<SampledRows> SampledRows::of(const QImage& image) {
    const QImage source = PixelRows::readableForm(image);
    if (source.isNull())
        return std::nullopt;

    SampledRows rows;
    rows.width_ = source.width();
    rows.height_ = source.height();
    const int step = columnStepFor(rows.width_);
    rows.columnCount_ = (rows.width_ + step - 1) / step;

    auto data = std::make_shared<std::vector<std::uint8_t>>(std::size_t(rows.height_) * rows.rowBytes());
    std::uint8_t* out = data->data();
    for (int y = 0; y < rows.height_; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < rows.width_; x += step) {
            const QRgb pixel = line[x];
            *out++ = std::uint8_t(qRed(pixel));
            *out++ = std::uint8_t(qGreen(pixel));
            *out++ = std::uint8_t(qBlue(pixel));
        }
    }
    rows.data_ = std::move(data);
    return rows;
}

SampledRows SampledRows::band(int firstRow, int rowCount) const {
    SampledRows view = *this;
    view.firstRow_ = firstRow_ + firstRow;
    view.height_ = rowCount;
    return view;
}

std::int64_t SampledRows::rowDifference(const SampledRows& a, int rowA, const SampledRows& b, int rowB) {
    const std::uint8_t* p = a.row(rowA);
    const std::uint8_t* q = b.row(rowB);
    const std::size_t count = a.rowBytes();
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += std::abs(int(p[i]) - int(q[i]));
    return sum;
}

} // namespace vantorell
