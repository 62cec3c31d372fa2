#pragma once

#include <QColor>
#include <QList>
#include <QPen>

namespace vantorell {

// The pens annotations and their live previews are stroked with: mitred corners up to ten line
// widths out, flat ends unless asked otherwise.
class StrokePen {
public:
    static QPen solid(const QColor& colour, double width, Qt::PenCapStyle cap = Qt::FlatCap,
                      Qt::PenJoinStyle join = Qt::MiterJoin);
    // Dashes and gaps of `lengths` in pixels, whatever the width (Qt measures them in widths).
    static QPen dashed(const QColor& colour, double width, QList<qreal> lengths);
};

} // namespace vantorell
