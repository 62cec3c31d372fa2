#include "Vantorell/UI/Preferences/ModelChip.h"

#include "Vantorell/UI/Common/SoftShadow.h"
#include "Vantorell/UI/Common/ThemeFont.h"
#include "Vantorell/UI/Common/VantTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace vantorell {

ModelChip::ModelChip(const QString& model, QWidget* parent) : QAbstractButton(parent), model_(model) {
    setFont(themeFont(10, FontWeight::Semibold, FontDesign::Monospaced));
    setAccessibleName(model);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void ModelChip::setSelected(bool selected) {
    if (selected_ == selected)
        return;
    selected_ = selected;
    update();
}

QSize ModelChip::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    return QSize(metrics.horizontalAdvance(model_) + 2 * 7 + 2, metrics.height() + 2 * 3 + 2);
}

void ModelChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath capsule = capsulePath(body);
    painter.fillPath(capsule, selected_ ? VantTheme::warmGoldSoft() : VantTheme::alabasterElevated());
    painter.strokePath(capsule, QPen(selected_ ? VantTheme::warmGold() : VantTheme::hairlineBorder(), 1.0));
    painter.setFont(font());
    painter.setPen(selected_ ? VantTheme::warmGoldDeep() : VantTheme::inkSecondary());
    painter.drawText(rect(), Qt::AlignCenter, model_);
}

} // namespace vantorell
