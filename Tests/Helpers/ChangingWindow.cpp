// Another application on a test X display: one window filled with a colour that moves round the
// colour wheel ten times a second, so that every frame of a recording differs from the last.
//
// Usage: vantorell-changing-window <x> <y> <width> <height>
// Prints "ready" once the window is on screen.

#include "HelperCommandLine.h"
#include "ReadySignal.h"

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>


namespace {

class ChangingWindow : public QWidget {
public:
    ChangingWindow() {
        setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            hue_ = (hue_ + 29) % 360;
            update();
        });
        timer->start(100);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromHsv(hue_, 200, 230));
    }

private:
    int hue_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    return runHelper(argc, argv, QStringLiteral("<x> <y> <width> <height>"),
                     [](const HelperCommandLine& command) {
                         auto window = std::make_unique<ReadyWhenPainted<ChangingWindow>>();
                         window->setGeometry(command.rect(1));
                         return window;
                     });
}
