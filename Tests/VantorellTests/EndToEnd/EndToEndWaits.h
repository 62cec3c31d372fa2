#pragma once

// How the end-to-end tests wait for another process: for a state, with the test's own event loop
// kept running where servers of the test's own must keep answering meanwhile.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <functional>

namespace vantorell::testing::end_to_end {

// Polls `condition` until it holds or half a minute has gone: another process is being waited
// for, and how long it takes is not what is tested.
inline bool waitUntil(const std::function<bool()>& condition, qint64 milliseconds = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        if (condition())
            return true;
        QThread::msleep(20);
    }
    return false;
}

// As `waitUntil`, with the test's own event loop kept running, so that servers the test runs keep
// answering.
inline bool pollUntil(const std::function<bool()>& condition, qint64 milliseconds = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        if (condition())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return false;
}

// Polls `condition` for as long as `program`, a process the test started and does not time (a
// server, a window manager, a helper, the application starting up), runs: it takes what time the
// machine gives it, and only its end means it never will. The test's own event loop is kept
// running, as `pollUntil` keeps it.
inline bool waitWhileRunning(const QProcess& program, const std::function<bool()>& condition) {
    while (program.state() != QProcess::NotRunning) {
        if (condition())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return condition();
}

} // namespace vantorell::testing::end_to_end
