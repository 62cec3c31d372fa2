#include "Vantorell/UI/Common/ToggleSwitch.h"

#include "Vantorell/UI/Common/VantTheme.h"

#include <QPainter>

namespace vantorell {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QCheckBox(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF track(38, 22);
    const QRectF trackRect(QPointF((width() - track.width()) / 2, (height() - track.height()) / 2), track);
    const double radius = trackRect.height() / 2;
    painter.setPen(isChecked() ? Qt::NoPen : QPen(VantTheme::hairlineBorder(), 1));
    painter.setBrush(isChecked() ? palette().color(QPalette::Highlight) : VantTheme::warmStoneCanvas());
    painter.drawRoundedRect(trackRect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);

    const double inset = 2;
    const double knob = trackRect.height() - 2 * inset;
    const double x = isChecked() ? trackRect.right() - inset - knob : trackRect.left() + inset;
    const QRectF knobRect(x, trackRect.top() + inset, knob, knob);
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(knobRect);
}

} // namespace vantorell
