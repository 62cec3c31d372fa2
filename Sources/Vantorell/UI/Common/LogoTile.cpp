#include "Vantorell/UI/Common/LogoTile.h"

#include "Vantorell/UI/Common/SoftShadow.h"
#include "Vantorell/UI/Common/SymbolIcon.h"
#include "Vantorell/UI/Common/VantTheme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vantorell {

LogoTile::LogoTile(const Style& style, QWidget* parent) : QWidget(parent), style_(style) {
    // Room around the tile for its shadow, so that the tile itself keeps its size in the layout.
    const int margin = int(std::ceil(style.shadowRadius));
    setFixedSize(style.side + 2 * margin, style.side + 2 * margin + int(std::ceil(style.shadowDy)));
}

QRectF LogoTile::tileRect() const {
    const double margin = std::ceil(style_.shadowRadius);
    return QRectF(margin, margin, style_.side, style_.side);
}

void LogoTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile = tileRect();
    QPainterPath shape;
    shape.addRoundedRect(tile, style_.cornerRadius, style_.cornerRadius);
    if (style_.shadowOpacity > 0.0) {
        QColor shadow = VantTheme::warmGoldDeep();
        shadow.setAlphaF(float(style_.shadowOpacity));
        paintSoftShadow(painter, shape, shadow, style_.shadowRadius, 0, style_.shadowDy);
    }
    QLinearGradient gradient(tile.topLeft(), tile.bottomRight());
    gradient.setColorAt(0, style_.gradientStart);
    gradient.setColorAt(1, VantTheme::warmGold());
    painter.fillPath(shape, gradient);
    const double glyph = style_.glyphSize;
    SymbolIcon::paint(painter, QStringLiteral("viewfinder"),
                      QRectF(tile.center() - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph)),
                      VantTheme::inkPrimary());
}

} // namespace vantorell
