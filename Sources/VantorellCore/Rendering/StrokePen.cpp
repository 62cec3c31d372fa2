#include "VantorellCore/Rendering/StrokePen.h"

namespace vantorell {

QPen StrokePen::solid(const QColor& colour, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join) {
    QPen pen(colour, width, Qt::SolidLine, cap, join);
    pen.setMiterLimit(10);
    return pen;
}

QPen StrokePen::dashed(const QColor& colour, double width, QList<qreal> lengths) {
    QPen pen = solid(colour, width);
    for (qreal& length : lengths)
        length /= width;
    pen.setDashPattern(lengths);
    return pen;
}

} // namespace vantorell
