#include "Vantorell/UI/Annotator/ToolOptionsControls.h"

#include "Vantorell/UI/Common/SymbolIcon.h"
#include "Vantorell/UI/Common/VantTheme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vantorell {

namespace {

constexpr double swatchSide = 18;
constexpr double selectedSwatchScale = 1.12;
constexpr double capsuleHorizontalPadding = 8;
constexpr double capsuleVerticalPadding = 3;
constexpr double capsuleSymbolSpacing = 5;

} // namespace

ColorSwatchButton::ColorSwatchButton(const ColorRGBA& colour, const QString& name, QWidget* parent)
    : QAbstractButton(parent), colour_(colour) {
    setFocusPolicy(Qt::NoFocus);
    setCheckable(true);
    setAccessibleName(name);
}

void ColorSwatchButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    const double side = swatchSide * (selected ? selectedSwatchScale : 1.0);
    const QRectF disc(width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour_.qColor().value_or(Qt::transparent));
    painter.drawEllipse(disc);
    const double ring = selected ? 2.5 : 1.0;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(selected ? VantTheme::warmGold() : VantTheme::hairlineBorder(), ring));
    painter.drawEllipse(disc);
}

StrokePresetButton::StrokePresetButton(double width, QWidget* parent)
    : QAbstractButton(parent), width_(width) {
    setFocusPolicy(Qt::NoFocus);
    setCheckable(true);
    setToolTip(helpText(width));
    setAccessibleName(helpText(width));
}

double StrokePresetButton::dotDiameter(double width) {
    return std::max(1.15 * width, 5.0);
}

QString StrokePresetButton::helpText(double width) {
    return QStringLiteral("Stroke width %1px").arg(static_cast<long long>(width));
}

void StrokePresetButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (selected) {
        painter.setPen(QPen(VantTheme::warmGold(), 1));
        painter.setBrush(VantTheme::warmGoldSoft());
        painter.drawRoundedRect(frame, 6, 6);
    }
    QColor dot = VantTheme::inkPrimary();
    if (!selected)
        dot.setAlphaF(0.65f);
    else
        dot = VantTheme::warmGold();
    const double diameter = dotDiameter(width_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dot);
    painter.drawEllipse(QPointF(width() / 2.0, height() / 2.0), diameter / 2, diameter / 2);
}

CapsuleLabel::CapsuleLabel(const QFont& font, const QColor& ink, QWidget* parent)
    : QWidget(parent), ink_(ink) {
    setFont(font);
    setAttribute(Qt::WA_TranslucentBackground);
}

void CapsuleLabel::setText(const QString& text) {
    if (text_ == text)
        return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void CapsuleLabel::setSymbol(const QString& symbol, const QColor& colour) {
    symbol_ = symbol;
    symbolColour_ = colour;
    updateGeometry();
    update();
}

QSize CapsuleLabel::sizeHint() const {
    const QFontMetricsF metrics(font());
    double width = metrics.horizontalAdvance(text_) + 2 * capsuleHorizontalPadding;
    if (!symbol_.isEmpty())
        width += metrics.ascent() + capsuleSymbolSpacing;
    return QSize(int(std::ceil(width)), int(std::ceil(metrics.height() + 2 * capsuleVerticalPadding)));
}

void CapsuleLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(VantTheme::warmGoldSoft());
    painter.drawRoundedRect(body, body.height() / 2, body.height() / 2);
    double left = capsuleHorizontalPadding;
    if (!symbol_.isEmpty()) {
        const double side = QFontMetricsF(font()).ascent();
        SymbolIcon::paint(painter, symbol_, QRectF(left, body.center().y() - side / 2, side, side),
                          symbolColour_);
        left += side + capsuleSymbolSpacing;
    }
    painter.setFont(font());
    painter.setPen(ink_);
    painter.drawText(QRectF(left, 0, body.width() - left, body.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
}

ColourDot::ColourDot(int side, QWidget* parent) : QWidget(parent), side_(side) {
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
}

void ColourDot::setColour(const QColor& colour) {
    if (colour_ == colour)
        return;
    colour_ = colour;
    update();
}

void ColourDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(colour_);
    painter.setPen(QPen(VantTheme::hairlineBorder(), 1));
    painter.drawEllipse(disc);
}

} // namespace vantorell
