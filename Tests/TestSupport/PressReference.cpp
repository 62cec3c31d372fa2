#include "PressReference.h"

#include "ScreenClock.h"
#include "X11TestInput.h"

namespace vantorell::testing {

namespace {

std::optional<qint64> readClock(X11TestInput& input, const QRect& clockPlace, qint64 near) {
    const QImage shot = input.grabScreen(clockPlace.isEmpty() ? QRect(0, 0, 1, 1) : clockPlace);
    if (clockPlace.isEmpty() || shot.isNull())
        return std::nullopt;
    return ScreenClock::read(shot, QRectF(QPointF(0, 0), QSizeF(clockPlace.size())), near);
}

} // namespace

PressReference pressWithReference(X11TestInput& input, const QRect& clockPlace,
                                  const std::function<void()>& press) {
    PressReference reference;
    reference.shownBefore = readClock(input, clockPlace, ScreenClock::now());
    reference.sent = ScreenClock::now();
    press();
    reference.shownAfter = readClock(input, clockPlace, reference.sent);
    reference.answered = ScreenClock::now();
    return reference;
}

} // namespace vantorell::testing
