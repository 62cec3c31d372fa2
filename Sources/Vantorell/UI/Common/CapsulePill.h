#pragma once

#include <QColor>
#include <QWidget>

namespace vantorell {

class PillPulseDot;

// The body of a floating pill: a capsule `capsuleInset` inside the view, room left around it for
// its shadow, and a pulsing dot that starts once the pill is first on screen. The pill takes no
// focus and can be dragged anywhere by its background; a subclass lays out the dot and its own
// content and paints the capsule.
class CapsulePill : public QWidget {
    Q_OBJECT
public:
    PillPulseDot* pulseDot() const { return dot_; }
    // Whether the dot pulses: set once the view is on screen.
    bool pulse() const;
    // The capsule, in this view's coordinates.
    QRectF capsuleRect() const;

protected:
    static constexpr int capsuleInset = 4;

    CapsulePill(const QColor& dotColour, int dotDiameter, int pulseHalfCycleMs, QWidget* parent);
    void showEvent(QShowEvent* event) override;

private:
    PillPulseDot* dot_;
    int pulseHalfCycleMs_;
};

} // namespace vantorell
