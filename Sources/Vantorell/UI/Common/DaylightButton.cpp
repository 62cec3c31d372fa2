#include "Vantorell/UI/Common/DaylightButton.h"

#include "Vantorell/UI/Common/SoftShadow.h"
#include "Vantorell/UI/Common/SymbolIcon.h"
#include "Vantorell/UI/Common/ThemeFont.h"
#include "Vantorell/UI/Common/VantTheme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vantorell {

namespace {

constexpr double cornerRadius = 7.0;
constexpr double buttonVerticalPadding = 6.0;
constexpr double symbolSpacing = 5.0;

double buttonHorizontalPadding(DaylightButton::Kind kind) {
    return kind == DaylightButton::Kind::Primary ? 12.0 : 10.0;
}

} // namespace

DaylightButton::DaylightButton(Kind kind, const QString& label, QWidget* parent)
    : QAbstractButton(parent), kind_(kind), label_(label) {
    setFont(themeFont(12.5, kind == Kind::Primary ? FontWeight::Semibold : FontWeight::Medium));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(label);
}

void DaylightButton::setLabel(const QString& label) {
    label_ = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

void DaylightButton::setSymbol(const QString& symbol) {
    symbol_ = symbol;
    updateGeometry();
    update();
}

int DaylightButton::paintMargin() const {
    return kind_ == Kind::Primary ? 4 : 1;
}

int DaylightButton::widthFor(const QString& label) const {
    const QFontMetricsF metrics(font());
    const double symbolWidth =
        symbol_.isEmpty() ? 0.0 : metrics.ascent() + (label.isEmpty() ? 0.0 : symbolSpacing);
    const double width =
        symbolWidth + metrics.horizontalAdvance(label) + 2.0 * buttonHorizontalPadding(kind_);
    return int(std::ceil(width)) + 2 * paintMargin();
}

QSize DaylightButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    const double height = metrics.height() + 2.0 * buttonVerticalPadding;
    return QSize(widthFor(label_), int(std::ceil(height)) + 2 * paintMargin());
}

QRectF DaylightButton::bodyRect() const {
    const int margin = paintMargin();
    return QRectF(rect()).adjusted(margin, margin, -margin, -margin);
}

void DaylightButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A disabled button is drawn faded, as the platform's own controls are, so that one that
    // cannot do anything does not look as if it could.
    if (!isEnabled())
        painter.setOpacity(disabledOpacity);
    const bool pressed = isDown();
    const CardStyle style =
        kind_ == Kind::Primary
            ? CardStyle::filled(cornerRadius, pressed ? VantTheme::warmGoldDeep() : VantTheme::warmGold())
                  .withShadow(VantTheme::withAlpha(VantTheme::warmGoldDeep(), 0.22), 2.0, 1.0)
            : CardStyle::filled(cornerRadius,
                                pressed ? VantTheme::warmStoneCanvas() : VantTheme::alabasterElevated(),
                                VantTheme::hairlineBorder());
    const QRectF body = bodyRect();
    paintCard(painter, body, style);

    const QColor ink = kind_ == Kind::Primary ? QColor(Qt::white) : VantTheme::inkPrimary();
    painter.setFont(font());
    painter.setPen(ink);
    if (symbol_.isEmpty()) {
        painter.drawText(body, Qt::AlignCenter | Qt::TextSingleLine, label_);
        return;
    }
    const QFontMetricsF metrics(font());
    const double side = metrics.ascent();
    // A symbol without a title sits in the middle.
    const double contentWidth =
        side + (label_.isEmpty() ? 0.0 : symbolSpacing + metrics.horizontalAdvance(label_));
    const double left = body.center().x() - contentWidth / 2.0;
    SymbolIcon::paint(painter, symbol_, QRectF(left, body.center().y() - side / 2.0, side, side), ink);
    painter.drawText(QRectF(left + side + symbolSpacing, body.top(),
                            body.right() - left - side - symbolSpacing, body.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label_);
}

} // namespace vantorell
