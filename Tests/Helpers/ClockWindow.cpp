// Another application on a test X display: the monotonic clock's milliseconds drawn as a bar code
// (see ScreenClock), redrawn every two milliseconds, so that a recording's pictures say when each
// was taken by a clock of the test's own.
//
// Usage: vantorell-clock-window <x> <y>
// Prints "ready" once the window is on screen. With VANTORELL_CLOCK_REDRAW_RECORD naming a file,
// it appends a line to it for every redraw once the server has it: the milliseconds drawn and the
// milliseconds when the server had them, so that a test can tell a clock late to redraw (starved
// on a busy machine) from a recording late to take it.

#include "HelperCommandLine.h"
#include "ReadySignal.h"
#include "ScreenClock.h"

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

using vantorell::testing::ScreenClock::now;
using vantorell::testing::ScreenClock::paint;

class ClockWindow : public QWidget {
public:
    ClockWindow() {
        setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        const QByteArray record = qgetenv("VANTORELL_CLOCK_REDRAW_RECORD");
        if (!record.isEmpty())
            record_ = std::fopen(record.constData(), "a");
        auto* timer = new QTimer(this);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, [this] { redraw(); });
        timer->start(2);
    }
    ~ClockWindow() override {
        if (record_)
            std::fclose(record_);
    }
    ClockWindow(const ClockWindow&) = delete;
    ClockWindow& operator=(const ClockWindow&) = delete;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        drawn_ = now();
        paint(painter, drawn_);
    }

private:
    void redraw() {
        repaint();
        if (!record_)
            return;
        // The round trip makes sure the server has drawn it: what it shows from now on.
        QGuiApplication::sync();
        std::fprintf(record_, "%lld %lld\n", static_cast<long long>(drawn_), static_cast<long long>(now()));
        std::fflush(record_);
    }

    std::FILE* record_ = nullptr;
    qint64 drawn_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    return runHelper(argc, argv, QStringLiteral("<x> <y>"), [](const HelperCommandLine& command) {
        auto window = std::make_unique<ReadyWhenPainted<ClockWindow>>();
        window->setGeometry(QRect(command.point(1), vantorell::testing::ScreenClock::size()));
        return window;
    });
}
