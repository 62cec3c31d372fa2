#include "VantorellCore/Rendering/RedactionFilter.h"

#include "VantorellCore/Rendering/ImageFilters.h"

#include <algorithm>

namespace vantorell {

std::optional<QImage> PixelRedactionFilter::apply(const QImage& region, RedactionStyle style, double amount,
                                                  const QPointF& gridOrigin) const {
    if (region.isNull())
        return std::nullopt;
    if (style == RedactionStyle::pixelate) {
        QImage result = ImageFilters::pixelate(region, amount, gridOrigin);
        return result.isNull() ? std::nullopt : std::optional<QImage>(result);
    }
    QImage result = region.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return std::nullopt;
    const double longerSide = std::max(region.width(), region.height());
    ImageFilters::gaussianBlur(result, std::min(amount, longerSide));
    return result;
}

} // namespace vantorell
