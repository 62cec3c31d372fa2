#include "Vantorell/UI/QuickCaptureBar/CaptureTile.h"

#include "Vantorell/UI/Common/SoftShadow.h"
#include "Vantorell/UI/Common/SymbolIcon.h"
#include "Vantorell/UI/Common/ThemeFont.h"
#include "Vantorell/UI/Common/VantTheme.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vantorell {

namespace {

QFont tileTitleFont() {
    return themeFont(10.5, FontWeight::Semibold);
}

constexpr double symbolSide = 17.0;
constexpr double symbolGap = 4.0;

struct TileColours {
    QColor content;
    QColor fill;
    QColor outline;
    double shadowOpacity;
};

TileColours coloursFor(CaptureTile::Look look) {
    switch (look) {
    case CaptureTile::Look::Danger:
        return {Qt::white, VantTheme::recordCrimson(), VantTheme::recordCrimson(), 0.14};
    case CaptureTile::Look::Primary: {
        QColor outline = VantTheme::warmGoldDeep();
        outline.setAlphaF(0.4f);
        return {Qt::white, VantTheme::warmGold(), outline, 0.14};
    }
    case CaptureTile::Look::Highlighted:
        return {VantTheme::warmGoldDeep(), VantTheme::warmGoldSoft(), VantTheme::warmGold(), 0.04};
    case CaptureTile::Look::Plain:
        break;
    }
    return {VantTheme::inkPrimary(), VantTheme::alabasterElevated(), VantTheme::hairlineBorder(), 0.04};
}

} // namespace

CaptureTile::CaptureTile(const QString& title, const QString& symbol, bool isPrimary, QWidget* parent)
    : QAbstractButton(parent), title_(title), symbol_(symbol), isPrimary_(isPrimary) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(title);
    setProperty("symbol", symbol);
    updateWidth();
}

void CaptureTile::setTitle(const QString& title) {
    title_ = title;
    setAccessibleName(title);
    updateWidth();
    update();
}

void CaptureTile::setReservedTitles(const QStringList& titles) {
    reservedTitles_ = titles;
    updateWidth();
}

QSize CaptureTile::sizeHint() const {
    const QFontMetricsF metrics(tileTitleFont());
    double widest = metrics.horizontalAdvance(title_);
    for (const QString& title : reservedTitles_)
        widest = std::max(widest, metrics.horizontalAdvance(title));
    return QSize(std::max(minimumWidth, int(std::ceil(widest)) + 2 * titleInset), tileHeight);
}

void CaptureTile::updateWidth() {
    setFixedSize(sizeHint());
}

QRect CaptureTile::titleRect() const {
    const int titleHeight = QFontMetrics(tileTitleFont()).height();
    const double top = (height() - (symbolSide + symbolGap + titleHeight)) / 2.0;
    return QRect(titleInset, int(top + symbolSide + symbolGap), width() - 2 * titleInset, titleHeight);
}

QString CaptureTile::shownTitle() const {
    return QFontMetrics(tileTitleFont()).elidedText(title_, Qt::ElideRight, titleRect().width());
}

void CaptureTile::setSymbol(const QString& symbol) {
    symbol_ = symbol;
    setProperty("symbol", symbol);
    update();
}

void CaptureTile::setDanger(bool isDanger) {
    isDanger_ = isDanger;
    update();
}

void CaptureTile::setHighlighted(bool isHighlighted) {
    isHighlighted_ = isHighlighted;
    update();
}

CaptureTile::Look CaptureTile::look() const {
    if (isDanger_)
        return Look::Danger;
    if (isPrimary_)
        return Look::Primary;
    if (isHighlighted_)
        return Look::Highlighted;
    return Look::Plain;
}

void CaptureTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TileColours colours = coloursFor(look());
    // The shadow needs a little room inside the tile's own bounds.
    paintCard(painter, QRectF(rect()).adjusted(1.5, 1, -1.5, -2.5),
              CardStyle::filled(10, colours.fill, colours.outline)
                  .withShadow(QColor(0, 0, 0, int(255 * colours.shadowOpacity)), 3, 1));
    if (isDown())
        painter.setOpacity(0.7);

    const QRect title = titleRect();
    const double top = (height() - (symbolSide + symbolGap + title.height())) / 2.0;
    SymbolIcon::paint(painter, symbol_, QRectF((width() - symbolSide) / 2.0, top, symbolSide, symbolSide),
                      colours.content);
    painter.setFont(tileTitleFont());
    painter.setPen(colours.content);
    painter.drawText(title, Qt::AlignCenter | Qt::TextSingleLine, shownTitle());
}

} // namespace vantorell
