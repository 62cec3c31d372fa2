#include "Vantorell/UI/Annotator/AnnotatorToolbarButtons.h"

#include "Vantorell/UI/Common/ActivitySpinner.h"
#include "Vantorell/UI/Common/SoftShadow.h"
#include "Vantorell/UI/Common/SymbolIcon.h"
#include "Vantorell/UI/Common/ThemeFont.h"
#include "Vantorell/UI/Common/VantTheme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vantorell {

namespace {

constexpr double toolButtonCornerRadius = 7;
constexpr int toolCellWidth = 42;
constexpr int toolCellHeight = 36;
constexpr int compactToolCellWidth = 30;
constexpr double captionMargin = 2;
constexpr double featureSpacing = 5;
constexpr double featureVerticalPadding = 6;

void setUpButton(QAbstractButton& button, const QString& name) {
    button.setFocusPolicy(Qt::NoFocus);
    button.setAttribute(Qt::WA_TranslucentBackground);
    button.setAccessibleName(name);
}

} // namespace

AnnotatorToolButton::AnnotatorToolButton(AnnotationTool tool, QWidget* parent)
    : QAbstractButton(parent), tool_(tool), captionFont_(themeFont(9.5, FontWeight::Medium)) {
    setUpButton(*this, displayName(tool));
    setCheckable(true);
    setToolTip(displayName(tool));
    if (QFontMetricsF(captionFont_).horizontalAdvance(displayName(tool)) > toolCellWidth - 2 * captionMargin)
        captionFont_.setStretch(QFont::Condensed);
}

int AnnotatorToolButton::fullWidth() const {
    const double caption =
        QFontMetricsF(captionFont_).horizontalAdvance(displayName(tool_)) + 2 * captionMargin;
    return std::max(toolCellWidth, int(std::ceil(caption)));
}

int AnnotatorToolButton::compactWidth() {
    return compactToolCellWidth;
}

void AnnotatorToolButton::setCompact(bool compact) {
    if (compact_ == compact)
        return;
    compact_ = compact;
    updateGeometry();
    update();
}

QSize AnnotatorToolButton::sizeHint() const {
    return QSize(compact_ ? compactWidth() : fullWidth(), toolCellHeight);
}

void AnnotatorToolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    const QRectF cell(rect());
    if (selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(VantTheme::warmGold());
        painter.drawRoundedRect(cell, toolButtonCornerRadius, toolButtonCornerRadius);
    }
    const QColor ink = selected ? QColor(Qt::white) : VantTheme::inkPrimary();
    const QFont iconFont = themeFont(12.5, FontWeight::Semibold);
    const double iconSide = QFontMetricsF(iconFont).ascent();
    const QFontMetricsF caption(captionFont_);
    if (compact_) {
        SymbolIcon::paint(
            painter, symbolName(tool_),
            QRectF(cell.center().x() - iconSide / 2, cell.center().y() - iconSide / 2, iconSide, iconSide),
            ink);
        return;
    }
    const double contentHeight = iconSide + 2 + caption.height();
    const double top = cell.center().y() - contentHeight / 2;
    SymbolIcon::paint(painter, symbolName(tool_),
                      QRectF(cell.center().x() - iconSide / 2, top, iconSide, iconSide), ink);
    painter.setFont(captionFont_);
    painter.setPen(ink);
    painter.drawText(QRectF(cell.left(), top + iconSide + 2, cell.width(), caption.height()),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, displayName(tool_));
}

AnnotatorIconButton::AnnotatorIconButton(const QString& symbol, const QString& help, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol) {
    setUpButton(*this, help);
    setToolTip(help);
}

void AnnotatorIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCard(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5),
              CardStyle::filled(toolButtonCornerRadius,
                                isDown() ? VantTheme::warmStoneCanvas() : VantTheme::alabasterElevated(),
                                VantTheme::hairlineBorder()));
    QColor ink = VantTheme::inkPrimary();
    if (!isEnabled()) {
        ink = VantTheme::inkSecondary();
        ink.setAlphaF(0.4f);
    }
    const double side = QFontMetricsF(themeFont(13, FontWeight::Semibold)).ascent();
    SymbolIcon::paint(painter, symbol_,
                      QRectF(width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side), ink);
}

AnnotatorFeatureButton::AnnotatorFeatureButton(const Look& look, const QString& help, QWidget* parent)
    : QAbstractButton(parent), look_(look), help_(help), spinner_(new ActivitySpinner(12, this)) {
    setUpButton(*this, look.title);
    showTooltip();
    setFont(themeFont(12, FontWeight::Semibold));
    spinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
    spinner_->setVisible(look.busy);
    spinner_->setColour(look.foreground);
}

void AnnotatorFeatureButton::setLook(const Look& look) {
    if (look_ == look)
        return;
    look_ = look;
    setAccessibleName(look.title);
    showTooltip();
    spinner_->setColour(look.foreground);
    spinner_->setVisible(look.busy);
    updateGeometry();
    placeSpinner();
    update();
}

void AnnotatorFeatureButton::setCompact(bool compact) {
    if (compact_ == compact)
        return;
    compact_ = compact;
    showTooltip();
    updateGeometry();
    placeSpinner();
    update();
}

void AnnotatorFeatureButton::showTooltip() {
    // A compact button still tells what it does; a full one shows only its own help.
    setToolTip(help_.isEmpty() && compact_ ? look_.title : help_);
}

int AnnotatorFeatureButton::fullWidth() const {
    const double width = iconSide() + featureSpacing + QFontMetricsF(font()).horizontalAdvance(look_.title) +
                         2 * look_.horizontalPadding;
    return int(std::ceil(width));
}

int AnnotatorFeatureButton::compactWidth() const {
    return int(std::ceil(iconSide() + 2 * look_.horizontalPadding));
}

double AnnotatorFeatureButton::iconSide() const {
    return QFontMetricsF(font()).ascent();
}

QSize AnnotatorFeatureButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    const int height = int(std::ceil(metrics.height() + 2 * featureVerticalPadding));
    return QSize(compact_ ? compactWidth() : fullWidth(), height);
}

void AnnotatorFeatureButton::placeSpinner() {
    const double side = iconSide();
    const double contentWidth =
        compact_ ? side : side + featureSpacing + QFontMetricsF(font()).horizontalAdvance(look_.title);
    const double left = width() / 2.0 - contentWidth / 2;
    // The spinner is drawn at three quarters of the icon's size, about the icon's centre.
    const int spinnerSide = spinner_->sizeHint().width();
    spinner_->setGeometry(int(std::lround(left + side / 2 - spinnerSide / 2.0)),
                          int(std::lround(height() / 2.0 - spinnerSide / 2.0)), spinnerSide, spinnerSide);
}

void AnnotatorFeatureButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    placeSpinner();
}

void AnnotatorFeatureButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCard(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5),
              CardStyle::filled(toolButtonCornerRadius, isDown() ? look_.fill.darker(106) : look_.fill,
                                look_.stroke));

    const QFontMetricsF metrics(font());
    const double side = iconSide();
    const double contentWidth =
        compact_ ? side : side + featureSpacing + metrics.horizontalAdvance(look_.title);
    const double left = width() / 2.0 - contentWidth / 2;
    if (!look_.busy)
        SymbolIcon::paint(painter, look_.symbol, QRectF(left, height() / 2.0 - side / 2, side, side),
                          look_.foreground);
    if (compact_)
        return;
    painter.setFont(font());
    painter.setPen(look_.foreground);
    painter.drawText(
        QRectF(left + side + featureSpacing, 0, width() - left - side - featureSpacing, height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, look_.title);
}

} // namespace vantorell
