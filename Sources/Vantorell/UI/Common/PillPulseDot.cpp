#include "Vantorell/UI/Common/PillPulseDot.h"

#include "Vantorell/UI/Common/Easing.h"

#include <QPainter>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>

#include <utility>

namespace vantorell {

namespace {

constexpr double pulseLowOpacity = 0.35;

} // namespace

PillPulseDot::PillPulseDot(const QColor& colour, int diameter, QWidget* parent)
    : QWidget(parent), colour_(colour), diameter_(diameter) {
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PillPulseDot::setOpacity(double opacity) {
    opacity_ = opacity;
    update();
}

void PillPulseDot::startPulsing(int halfCycleMs) {
    if (std::exchange(pulsing_, true))
        return;
    auto* pulse = new QSequentialAnimationGroup(this);
    for (const auto& [from, to] : {std::pair{1.0, pulseLowOpacity}, std::pair{pulseLowOpacity, 1.0}}) {
        auto* half = new QPropertyAnimation(this, "opacity", pulse);
        half->setDuration(halfCycleMs);
        half->setStartValue(from);
        half->setEndValue(to);
        half->setEasingCurve(Easing::easeInOut());
        pulse->addAnimation(half);
    }
    pulse->setLoopCount(-1);
    pulse->start();
}

void PillPulseDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour_);
    painter.drawEllipse(QRectF(rect()));
}

} // namespace vantorell
