#include "EventLoopWait.h"

#include "ManualScheduler.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

namespace vantorell::testing {

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
    const QDeadlineTimer deadline(bound);
    // Wakes the blocking wait below now and then, so that the bound is checked even when no
    // event arrives.
    QTimer wakeUp;
    wakeUp.start(20);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool advanceUntil(ManualScheduler& clock, const std::function<bool()>& done, std::chrono::milliseconds step,
                  std::chrono::milliseconds bound) {
    const QDeadlineTimer deadline(bound);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        clock.advance(step);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace vantorell::testing
