#include "Vantorell/UI/Common/RoundedPanel.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vantorell {

RoundedPanel::RoundedPanel(double radius, const QColor& fill, const QColor& outline, double outlineWidth,
                           QWidget* parent)
    : QWidget(parent), radius_(radius), fill_(fill), outline_(outline), outlineWidth_(outlineWidth) {}

void RoundedPanel::setColours(const QColor& fill, const QColor& outline) {
    fill_ = fill;
    outline_ = outline;
    update();
}

void RoundedPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double inset = outlineWidth_ / 2.0;
    const QRectF body = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const double radius = std::min(radius_, std::min(body.width(), body.height()) / 2.0);
    QPainterPath shape;
    shape.addRoundedRect(body, radius, radius);
    painter.fillPath(shape, fill_);
    if (outlineWidth_ > 0.0)
        painter.strokePath(shape, QPen(outline_, outlineWidth_));
}

} // namespace vantorell
