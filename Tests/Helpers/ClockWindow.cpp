// Another application on a test X display: the monotonic clock's milliseconds drawn as a bar code
// (see ScreenClock), redrawn every two milliseconds, so that a recording's pictures say when each
// was taken by a clock of the test's own.
//
// Usage: vantorell-clock-window <x> <y>
// Prints "ready" once the window is on screen.

#include "HelperCommandLine.h"
#include "ReadySignal.h"
#include "ScreenClock.h"

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace {

using vantorell::testing::ScreenClock::now;
using vantorell::testing::ScreenClock::paint;

class ClockWindow : public QWidget {
public:
    ClockWindow() {
        setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        auto* timer = new QTimer(this);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, [this] { repaint(); });
        timer->start(2);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paint(painter, now());
    }
};

} // namespace

int main(int argc, char** argv) {
    return runHelper(argc, argv, QStringLiteral("<x> <y>"), [](const HelperCommandLine& command) {
        auto window = std::make_unique<ReadyWhenPainted<ClockWindow>>();
        window->setGeometry(QRect(command.point(1), vantorell::testing::ScreenClock::size()));
        return window;
    });
}
