#include "Vantorell/UI/RecordingHUD/ClickRippleRingView.h"

#include "Vantorell/UI/Common/Easing.h"
#include "Vantorell/UI/Common/VantTheme.h"

#include <QPainter>
#include <QVariantAnimation>

namespace vantorell {

namespace {

constexpr int expandMs = 380;

double between(double from, double to, double progress) {
    return from + (to - from) * progress;
}

} // namespace

ClickRippleRingView::ClickRippleRingView(bool isRightClick, QWidget* parent)
    : QWidget(parent), isRightClick_(isRightClick) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

QColor ClickRippleRingView::colour() const {
    return isRightClick_ ? VantTheme::recordCrimson() : VantTheme::warmGold();
}

void ClickRippleRingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (expanded_)
        return;
    expanded_ = true;
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(expandMs);
    animation->setEasingCurve(Easing::easeOut());
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        update();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ClickRippleRingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    QColor ink = colour();

    const double ringDiameter = between(16.0, 56.0, progress_);
    ink.setAlphaF(float(between(0.92, 0.0, progress_)));
    painter.setPen(QPen(ink, between(4.5, 2.0, progress_)));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, ringDiameter / 2.0, ringDiameter / 2.0);

    const double discDiameter = between(14.0, 46.0, progress_);
    ink.setAlphaF(float(between(0.28, 0.0, progress_)));
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawEllipse(centre, discDiameter / 2.0, discDiameter / 2.0);
}

} // namespace vantorell
