#include "Vantorell/UI/Common/ActivitySpinner.h"

#include "Vantorell/UI/Common/VantTheme.h"

#include <QPainter>

#include <algorithm>

namespace vantorell {

ActivitySpinner::ActivitySpinner(int side, QWidget* parent)
    : QWidget(parent), side_(side), colour_(VantTheme::inkSecondary()) {
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
    // One spoke a frame, one turn a second: the pace of the platform's own wheel.
    timer_.setInterval(1000 / spokeCount);
    connect(&timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % spokeCount;
        update();
    });
}

void ActivitySpinner::setColour(const QColor& colour) {
    colour_ = colour;
    update();
}

void ActivitySpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_.start();
}

void ActivitySpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_.stop();
}

void ActivitySpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = side_ / 2.0;
    const double spokeWidth = std::max(1.5, side_ / 11.0);
    QPen pen(colour_, spokeWidth, Qt::SolidLine, Qt::RoundCap);
    painter.translate(rect().center() + QPointF(0.5, 0.5));
    for (int spoke = 0; spoke < spokeCount; ++spoke) {
        // The newest spoke is the darkest; the others fade behind it.
        const int age = (step_ - spoke + spokeCount) % spokeCount;
        QColor ink = colour_;
        ink.setAlphaF(float(colour_.alphaF() * (1.0 - 0.75 * age / (spokeCount - 1))));
        pen.setColor(ink);
        painter.setPen(pen);
        painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius + spokeWidth / 2.0));
        painter.rotate(360.0 / spokeCount);
    }
}

} // namespace vantorell
