#include "Vantorell/UI/Common/PillCancelButton.h"

#include "Vantorell/UI/Common/SymbolIcon.h"
#include "Vantorell/UI/Common/VantTheme.h"

#include <QPainter>

namespace vantorell {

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

} // namespace vantorell
