#include "Vantorell/UI/QuickOverlay/QuickOverlayActionButton.h"

#include "Vantorell/UI/Common/SymbolIcon.h"
#include "Vantorell/UI/Common/ThemeFont.h"
#include "Vantorell/UI/Common/VantTheme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vantorell {

namespace {

constexpr double kSymbolSize = 12.5;
// A symbol set at 12.5 stands a little taller than its point size, like a glyph's line.
constexpr double kSymbolLine = 15.0;
constexpr double kSpacing = 3.0;
constexpr double kVerticalPadding = 7.0;
constexpr double kTitleSize = 10.5;
constexpr double kPrimaryStrokeAlpha = 0.35;
constexpr double kTitleInset = 3.0;

QFont titleFont() {
    return themeFont(kTitleSize, FontWeight::Semibold);
}

} // namespace

QuickOverlayActionButton::QuickOverlayActionButton(const QString& title, const QString& symbol,
                                                   bool isPrimary, bool accent, QWidget* parent)
    : QAbstractButton(parent), title_(title), symbol_(symbol), isPrimary_(isPrimary), accent_(accent) {
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setAccessibleName(title);
}

void QuickOverlayActionButton::setContent(const QString& title, const QString& symbol, bool accent) {
    title_ = title;
    symbol_ = symbol;
    accent_ = accent;
    setAccessibleName(title);
    update();
}

QColor QuickOverlayActionButton::contentColour() const {
    if (isPrimary_)
        return Qt::white;
    return accent_ ? VantTheme::successEmerald() : VantTheme::inkPrimary();
}

QColor QuickOverlayActionButton::fillColour() const {
    return isPrimary_ ? VantTheme::warmGold() : VantTheme::alabasterElevated();
}

QSize QuickOverlayActionButton::sizeHint() const {
    const QFontMetricsF metrics(titleFont());
    const double height = kVerticalPadding + kSymbolLine + kSpacing + metrics.height() + kVerticalPadding;
    return {int(std::ceil(metrics.horizontalAdvance(title_) + 2 * kTitleInset)), int(std::ceil(height))};
}

QString QuickOverlayActionButton::shownTitle() const {
    return QFontMetricsF(titleFont()).elidedText(title_, Qt::ElideRight, width());
}

void QuickOverlayActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath plate;
    plate.addRoundedRect(bounds, cornerRadius, cornerRadius);
    painter.fillPath(plate, fillColour());
    QColor stroke = isPrimary_ ? VantTheme::warmGoldDeep() : VantTheme::hairlineBorder();
    if (isPrimary_)
        stroke.setAlphaF(float(kPrimaryStrokeAlpha));
    painter.strokePath(plate, QPen(stroke, 1.0));

    const QFont font = titleFont();
    const QFontMetricsF metrics(font);
    const double contentHeight = kSymbolLine + kSpacing + metrics.height();
    const double top = (height() - contentHeight) / 2.0;
    const QColor ink = contentColour();
    const QRectF symbolBox(width() / 2.0 - kSymbolLine / 2.0, top + (kSymbolLine - kSymbolSize) / 2.0,
                           kSymbolLine, kSymbolSize);
    SymbolIcon::paint(painter, symbol_, symbolBox, ink);

    painter.setFont(font);
    painter.setPen(ink);
    const QRectF titleBox(0, top + kSymbolLine + kSpacing, width(), metrics.height());
    painter.drawText(titleBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, shownTitle());
}

} // namespace vantorell
