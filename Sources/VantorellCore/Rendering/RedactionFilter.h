#pragma once

#include "VantorellCore/Models/RedactionStyle.h"

#include <QImage>
#include <QPointF>

#include <optional>

namespace vantorell {

// Turns the pixels of one redaction region into their hidden form. `region` is the base image's
// own pixels of the area, never already-redacted ones. `amount` is the blur radius or the
// pixelate cell size in pixels; `gridOrigin` anchors the pixelate grid in the region's
// coordinates. None means the filter failed; the renderer then covers the area instead of
// leaving it readable. The renderer applies the regions of one picture on several threads at once.
class RedactionFilter {
public:
    virtual ~RedactionFilter() = default;
    virtual std::optional<QImage> apply(const QImage& region, RedactionStyle style, double amount,
                                        const QPointF& gridOrigin) const = 0;
};

// The filters of ImageFilters: Gaussian blur (radius as standard deviation, capped at the
// region's longer side, beyond which the result no longer changes) and pixelate.
class PixelRedactionFilter final : public RedactionFilter {
public:
    std::optional<QImage> apply(const QImage& region, RedactionStyle style, double amount,
                                const QPointF& gridOrigin) const override;
};

} // namespace vantorell
