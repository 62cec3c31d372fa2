// Another application on a test X display: the monotonic clock's milliseconds drawn as a bar code
// (see ScreenClock), redrawn every two milliseconds, so that a recording's pictures say when each
// was taken by a clock of the test's own. With a log file, each redraw is written to it once it is
// on its way to the server (see ScreenClock::RedrawLog): how long a reading stayed on screen, so
// that a test tells a clock starved of its redraws from a picture taken late.
//
// Usage: vantorell-clock-window <x> <y> [<redraw log>]
// Prints "ready" once the window is on screen.

#include "HelperCommandLine.h"
#include "ReadySignal.h"
#include "ScreenClock.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <array>
#include <memory>

namespace {

using vantorell::testing::ScreenClock::now;
using vantorell::testing::ScreenClock::paint;

class ClockWindow : public QWidget {
public:
    explicit ClockWindow(const QString& logPath) {
        setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        if (!logPath.isEmpty()) {
            log_ = std::make_unique<QFile>(logPath);
            if (!log_->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
                log_.reset();
        }
        auto* timer = new QTimer(this);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, [this] { redraw(); });
        timer->start(2);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painted_ = now();
        paint(painter, painted_);
    }

private:
    void redraw() {
        repaint();
        if (!log_)
            return;
        // Sent now rather than when the event loop next waits, so that the time logged is when the
        // reading left for the server.
        if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            xcb_flush(x11->connection());
        const std::array<qint64, 2> entry{painted_, now()};
        log_->write(reinterpret_cast<const char*>(entry.data()), sizeof entry);
    }

    std::unique_ptr<QFile> log_;
    qint64 painted_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    return runHelper(
        argc, argv, QStringLiteral("<x> <y> [<redraw log>]"), [](const HelperCommandLine& command) {
            auto window =
                std::make_unique<ReadyWhenPainted<ClockWindow>>(command.has(3) ? command.text(3) : QString());
            window->setGeometry(QRect(command.point(1), vantorell::testing::ScreenClock::size()));
            return window;
        });
}
