#include "Vantorell/UI/Common/Easing.h"

#include <QPointF>

namespace vantorell::Easing {

namespace {

QEasingCurve bezier(QPointF first, QPointF second) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(first, second, QPointF(1.0, 1.0));
    return curve;
}

} // namespace

QEasingCurve easeInOut() {
    return bezier({0.42, 0.0}, {0.58, 1.0});
}
QEasingCurve easeOut() {
    return bezier({0.0, 0.0}, {0.58, 1.0});
}
QEasingCurve easeIn() {
    return bezier({0.42, 0.0}, {1.0, 1.0});
}

} // namespace vantorell::Easing
