#pragma once

#include <QEasingCurve>

namespace vantorell::Easing {

// The timing curves of the interface's animations, as cubic Béziers from (0, 0) to (1, 1).
QEasingCurve easeInOut(); // control points (0.42, 0) and (0.58, 1)
QEasingCurve easeOut();   // (0, 0) and (0.58, 1)
QEasingCurve easeIn();    // (0.42, 0) and (1, 1)

} // namespace vantorell::Easing
