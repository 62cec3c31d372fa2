#include "Vantorell/UI/RecordingHUD/ClickRippleRingView.h"

#include "Vantorell/UI/Common/Easing.h"
#include "Vantorell/UI/Common/TranslucencyFallback.h"
#include "Vantorell/UI/Common/VantTheme.h"

#include <QPainter>
#include <QVariantAnimation>

namespace vantorell {

namespace {

constexpr int expandMs = 380;

double between(double from, double to, double progress) {
    return from + (to - from) * progress;
}

// Without blending, the ring keeps its outer edge and thins from within, so that every shape lies
// inside the first: the pixels a shape shows were all painted before it shows them.
constexpr double flatOuterRadius = 22.0;
constexpr double flatInnerRadius = 15.0;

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

QRegion ClickRippleRingView::flatShape(QSize size, double progress) {
    const QPointF centre = QRectF(QPointF(0, 0), QSizeF(size)).center();
    const auto disc = [&](double radius) {
        const QPoint corner((centre - QPointF(radius, radius)).toPoint());
        const int diameter = int(2.0 * radius + 0.5);
        return QRegion(QRect(corner, QSize(diameter, diameter)), QRegion::Ellipse);
    };
    const double inner = between(flatInnerRadius, flatOuterRadius, progress);
    if (flatOuterRadius - inner < 0.5)
        return {};
    return disc(flatOuterRadius).subtracted(disc(inner));
}

void ClickRippleRingView::followProgress() {
    if (!TranslucencyFallback::isFlat(window())) {
        update();
        return;
    }
    // The shape goes ahead of any paint, and the whole view is painted in the ring's colour, so
    // no shape ever shows a pixel the ring left. Nothing remains at the end: the window goes.
    // The view fills its window, which is centred on the click; the shape is the window's own.
    const QRegion shape = flatShape(window()->size(), progress_);
    if (shape.isEmpty()) {
        window()->hide();
        return;
    }
    window()->setMask(shape);
    // Painted again all the same, for any pixel at the edge that the rounding of the first shape
    // left out.
    update();
}

void ClickRippleRingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (expanded_)
        return;
    expanded_ = true;
    // Shown before the window is mapped: its first paint is cut to the ring already.
    TranslucencyFallback::leaveShapeToContents(window());
    followProgress();
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(expandMs);
    animation->setEasingCurve(Easing::easeOut());
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        followProgress();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ClickRippleRingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (TranslucencyFallback::paintsFlat(painter)) {
        painter.fillRect(rect(), colour());
        return;
    }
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
