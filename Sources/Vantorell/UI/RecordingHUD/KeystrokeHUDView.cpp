#include "Vantorell/UI/RecordingHUD/KeystrokeHUDView.h"

#include "Vantorell/UI/Common/Easing.h"
#include "Vantorell/UI/Common/SoftShadow.h"
#include "Vantorell/UI/Common/SymbolIcon.h"
#include "Vantorell/UI/Common/ThemeFont.h"
#include "Vantorell/UI/Common/VantTheme.h"
#include "Vantorell/UI/RecordingHUD/KeystrokeHUDState.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace vantorell {

namespace {

constexpr int showMs = 120;
constexpr int hideMs = 220;
constexpr double startScale = 0.92;
constexpr double keySymbolSize = 13.0;
constexpr double keySpacing = 8.0;
constexpr double keyHorizontalPadding = 18.0;
constexpr double keyVerticalPadding = 10.0;

QFont textFont() {
    return themeFont(16, FontWeight::Bold, FontDesign::Monospaced);
}

} // namespace

KeystrokeHUDView::KeystrokeHUDView(KeystrokeHUDState& state, QWidget* parent)
    : QWidget(parent), state_(state), animation_(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        appearance_ = value.toDouble();
        update();
    });
    connect(&state_, &KeystrokeHUDState::displayTextChanged, this, [this] { update(); });
    connect(&state_, &KeystrokeHUDState::visibilityChanged, this,
            [this](bool animated) { animateTo(state_.isVisible() ? 1.0 : 0.0, animated); });
    appearance_ = state_.isVisible() ? 1.0 : 0.0;
}

void KeystrokeHUDView::animateTo(double target, bool animated) {
    animation_->stop();
    if (!animated) {
        appearance_ = target;
        update();
        return;
    }
    const bool showing = target > appearance_;
    animation_->setStartValue(appearance_);
    animation_->setEndValue(target);
    animation_->setDuration(showing ? showMs : hideMs);
    animation_->setEasingCurve(showing ? Easing::easeOut() : Easing::easeIn());
    animation_->start();
}

bool KeystrokeHUDView::showsContent() const {
    return appearance_ > 0.0 && !state_.displayText().isEmpty();
}

QRectF KeystrokeHUDView::capsuleRect() const {
    const QFontMetricsF metrics(textFont());
    const double contentWidth = keySymbolSize + keySpacing + metrics.horizontalAdvance(state_.displayText());
    const double contentHeight = std::max(keySymbolSize, metrics.height());
    // Long texts are the user's own keys; the capsule never outgrows its panel.
    const double width = std::min(contentWidth + 2 * keyHorizontalPadding, double(this->width()) - 8.0);
    const double height = std::min(contentHeight + 2 * keyVerticalPadding, double(this->height()) - 8.0);
    return QRectF((this->width() - width) / 2.0, (this->height() - height) / 2.0, width, height);
}

void KeystrokeHUDView::paintEvent(QPaintEvent*) {
    if (!showsContent())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setOpacity(appearance_);
    const QPointF centre = QRectF(rect()).center();
    const double scale = startScale + (1.0 - startScale) * appearance_;
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);

    const QRectF capsule = capsuleRect();
    CardStyle style =
        CardStyle::filled(capsule.height() / 2.0, VantTheme::withAlpha(VantTheme::alabasterElevated(), 0.96),
                          VantTheme::warmGold(), 1.5)
            .withShadow(VantTheme::shade(0.18), 12.0, 4.0);
    style.keepsCornersWithoutCompositor = true;
    paintCard(painter, capsule, style);

    const QRectF content = capsule.adjusted(keyHorizontalPadding, keyVerticalPadding, -keyHorizontalPadding,
                                            -keyVerticalPadding);
    SymbolIcon::paint(
        painter, QStringLiteral("keyboard"),
        QRectF(content.left(), content.center().y() - keySymbolSize / 2.0, keySymbolSize, keySymbolSize),
        VantTheme::warmGoldDeep());
    painter.setFont(textFont());
    painter.setPen(VantTheme::inkPrimary());
    const QRectF textRect(content.left() + keySymbolSize + keySpacing, content.top(),
                          content.width() - keySymbolSize - keySpacing, content.height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, state_.displayText());
}

} // namespace vantorell
