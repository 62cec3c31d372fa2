#include "Vantorell/UI/Common/CapsulePill.h"

#include "Vantorell/UI/Common/BackgroundDrag.h"
#include "Vantorell/UI/Common/PillPulseDot.h"

namespace vantorell {

CapsulePill::CapsulePill(const QColor& dotColour, int dotDiameter, int pulseHalfCycleMs, QWidget* parent)
    : QWidget(parent), dot_(new PillPulseDot(dotColour, dotDiameter, this)),
      pulseHalfCycleMs_(pulseHalfCycleMs) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    BackgroundDrag::enable(this);
}

bool CapsulePill::pulse() const {
    return dot_->isPulsing();
}

QRectF CapsulePill::capsuleRect() const {
    return QRectF(rect()).adjusted(capsuleInset, capsuleInset, -capsuleInset, -capsuleInset);
}

void CapsulePill::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The dot pulses from the moment the pill is on screen, for as long as it is.
    dot_->startPulsing(pulseHalfCycleMs_);
}

} // namespace vantorell
