#include "Vantorell/UI/ScrollingPill/ScrollingCapturePillView.h"

#include "Vantorell/Services/Scrolling/ScrollingCaptureService.h"
#include "Vantorell/UI/Common/BackgroundDrag.h"
#include "Vantorell/UI/Common/DaylightButton.h"
#include "Vantorell/UI/Common/Easing.h"
#include "Vantorell/UI/Common/SoftShadow.h"
#include "Vantorell/UI/Common/SymbolIcon.h"
#include "Vantorell/UI/Common/ThemeFont.h"
#include "Vantorell/UI/Common/VantTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QVBoxLayout>

namespace vantorell {

namespace {

constexpr int outerPadding = 4;
constexpr int horizontalPadding = 12;
constexpr double dimmedOpacity = 0.35;
constexpr int pulseHalfCycleMs = 650;

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& colour) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace

PillCancelButton::PillCancelButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setFixedSize(24, 24);
}

void PillCancelButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(VantTheme::warmStoneCanvas());
    painter.drawEllipse(QRectF(rect()));
    // The symbol at the size of a 10.5 bold glyph, centred.
    const double side = 10.5;
    SymbolIcon::paint(painter, QStringLiteral("xmark"),
                      QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side),
                      VantTheme::inkSecondary());
}

PillPulseDot::PillPulseDot(QWidget* parent) : PillPulseDot(VantTheme::warmGold(), 9, parent) {}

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
    for (const auto& [from, to] : {std::pair{1.0, dimmedOpacity}, std::pair{dimmedOpacity, 1.0}}) {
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

ScrollingCapturePillView::ScrollingCapturePillView(ScrollingCaptureService& service,
                                                   std::function<void()> onFinish,
                                                   std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    BackgroundDrag::enable(this);

    auto* row = new QHBoxLayout(this);
    // The row is centred in the capsule; the button's own shadow margin may reach into the capsule's
    // vertical padding, which our font's taller button would otherwise overflow.
    row->setContentsMargins(outerPadding + horizontalPadding, outerPadding, outerPadding + horizontalPadding,
                            outerPadding);
    row->setSpacing(10);

    dot_ = new PillPulseDot;
    row->addWidget(dot_, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    status_ = plainLabel(service.statusText(), themeFont(11.5, FontWeight::Bold), VantTheme::inkPrimary());
    count_ = plainLabel(frameCountText(service.capturedFrameCount()),
                        themeFont(10, FontWeight::Medium, FontDesign::Monospaced), VantTheme::inkSecondary());
    column->addWidget(status_);
    column->addWidget(count_);
    row->addLayout(column);
    row->addSpacerItem(new QSpacerItem(4, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    finish_ = new DaylightButton(DaylightButton::Kind::Primary, QStringLiteral("Finish & Stitch"));
    finish_->setFocusPolicy(Qt::NoFocus);
    row->addWidget(finish_, 0, Qt::AlignVCenter);
    cancel_ = new PillCancelButton;
    cancel_->setToolTip(QStringLiteral("Cancel Scrolling Capture"));
    row->addWidget(cancel_, 0, Qt::AlignVCenter);

    // The presses go on as they are; what a second one does is the caller's affair.
    connect(finish_, &QAbstractButton::clicked, this, [onFinish = std::move(onFinish)] {
        if (onFinish)
            onFinish();
    });
    connect(cancel_, &QAbstractButton::clicked, this, [onCancel = std::move(onCancel)] {
        if (onCancel)
            onCancel();
    });
    connect(&service, &ScrollingCaptureService::statusTextChanged, this, [this](const QString& text) {
        status_->setText(text);
        updateGeometry();
    });
    connect(&service, &ScrollingCaptureService::capturedFrameCountChanged, this,
            [this](int count) { count_->setText(frameCountText(count)); });
}

QString ScrollingCapturePillView::frameCountText(int count) {
    return count == 1 ? QStringLiteral("1 frame captured") : QStringLiteral("%1 frames captured").arg(count);
}

QRectF ScrollingCapturePillView::capsuleRect() const {
    return QRectF(rect()).adjusted(outerPadding, outerPadding, -outerPadding, -outerPadding);
}

void ScrollingCapturePillView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!pulse_) {
        pulse_ = true;
        dot_->startPulsing(pulseHalfCycleMs);
    }
}

void ScrollingCapturePillView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF capsule = capsuleRect();
    CardStyle style;
    style.cornerRadius = capsule.height() / 2.0;
    style.fill = VantTheme::alabasterElevated();
    style.stroke = VantTheme::warmGold();
    style.strokeWidth = 1.5;
    style.shadowColour = QColor(0, 0, 0);
    style.shadowColour.setAlphaF(0.18f);
    style.shadowRadius = 14.0;
    style.shadowDy = 5.0;
    paintCard(painter, capsule, style);
}

} // namespace vantorell
