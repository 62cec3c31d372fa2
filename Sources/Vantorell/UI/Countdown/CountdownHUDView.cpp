#include "Vantorell/UI/Countdown/CountdownHUDView.h"

#include "Vantorell/UI/Common/DaylightButton.h"
#include "Vantorell/UI/Common/SoftShadow.h"
#include "Vantorell/UI/Common/ThemeFont.h"
#include "Vantorell/UI/Common/ThemedLabel.h"
#include "Vantorell/UI/Common/VantTheme.h"
#include "Vantorell/UI/Countdown/CountdownState.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace vantorell {

namespace {

constexpr int hudOuterPadding = 8;
constexpr int hudHorizontalPadding = 22;
constexpr int hudSpacing = 12;
constexpr int ringOverhang = CountdownRingView::lineWidth / 2;

} // namespace

CountdownRingView::CountdownRingView(QWidget* parent)
    : QWidget(parent), animation_(new QVariantAnimation(this)) {
    setFixedSize(ringDiameter + 2 * ringOverhang, ringDiameter + 2 * ringOverhang);
    setAttribute(Qt::WA_TranslucentBackground);
    animation_->setDuration(50);
    animation_->setEasingCurve(QEasingCurve::Linear);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        displayed_ = value.toDouble();
        update();
    });
}

void CountdownRingView::setProgress(double progress, bool animated) {
    animation_->stop();
    if (animated && progress != displayed_) {
        animation_->setStartValue(displayed_);
        animation_->setEndValue(progress);
        animation_->start();
    } else {
        displayed_ = progress;
        update();
    }
}

void CountdownRingView::setSeconds(int seconds) {
    seconds_ = seconds;
    update();
}

void CountdownRingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(ringOverhang, ringOverhang, ringDiameter, ringDiameter);

    painter.setPen(QPen(VantTheme::warmStoneCanvas(), lineWidth, Qt::SolidLine, Qt::FlatCap));
    painter.drawEllipse(circle);

    // A round-capped arc of no length would still show a dot.
    const double progress = std::clamp(displayed_, 0.0, 1.0);
    if (progress > 0.0) {
        painter.setPen(QPen(VantTheme::warmGold(), lineWidth, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(circle, 90 * 16, -int(std::lround(progress * 5760.0)));
    }

    painter.setPen(VantTheme::inkPrimary());
    painter.setFont(themeFont(32, FontWeight::Bold, FontDesign::Rounded));
    painter.drawText(rect(), Qt::AlignCenter, QString::number(seconds_));
}

CountdownHUDView::CountdownHUDView(CountdownState& state, std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(hudOuterPadding + hudHorizontalPadding, hudOuterPadding,
                              hudOuterPadding + hudHorizontalPadding, hudOuterPadding);
    stack->setSpacing(0);
    stack->addStretch(1);

    ring_ = new CountdownRingView();
    ring_->setProgress(state.progress(), false);
    ring_->setSeconds(state.remainingSeconds());
    stack->addWidget(ring_, 0, Qt::AlignHCenter);
    stack->addSpacing(hudSpacing - ringOverhang);

    label_ = themedLabel(state.label(), themeFont(12.5, FontWeight::Semibold), VantTheme::inkPrimary());
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignHCenter);
    stack->addWidget(label_);
    stack->addSpacing(hudSpacing);

    cancel_ = new DaylightButton(DaylightButton::Kind::Secondary, QStringLiteral("Cancel"));
    stack->addWidget(cancel_, 0, Qt::AlignHCenter);
    stack->addStretch(1);
    connect(cancel_, &QAbstractButton::clicked, this, [onCancel = std::move(onCancel)] {
        if (onCancel)
            onCancel();
    });

    connect(&state, &CountdownState::progressChanged, ring_,
            [this, &state] { ring_->setProgress(state.progress(), true); });
    connect(&state, &CountdownState::remainingSecondsChanged, ring_,
            [this, &state] { ring_->setSeconds(state.remainingSeconds()); });
    connect(&state, &CountdownState::labelChanged, label_,
            [this, &state] { label_->setText(state.label()); });
}

QRectF CountdownHUDView::cardRect() const {
    return QRectF(rect()).adjusted(hudOuterPadding, hudOuterPadding, -hudOuterPadding, -hudOuterPadding);
}

void CountdownHUDView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintCard(painter, cardRect(),
              CardStyle::filled(16.0, VantTheme::alabasterElevated(),
                                VantTheme::withAlpha(VantTheme::warmGold(), 0.65), 1.5)
                  .withShadow(VantTheme::shade(0.2), 18.0, 8.0));
}

} // namespace vantorell
