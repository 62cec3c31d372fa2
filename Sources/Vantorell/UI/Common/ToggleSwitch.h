#pragma once

#include <QCheckBox>

namespace vantorell {

// An on/off switch: a capsule track with a round knob that sits right and fills the track with
// the palette's highlight while checked. Keeps QCheckBox's signals and keyboard handling.
class ToggleSwitch : public QCheckBox {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(38, 22); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }
};

} // namespace vantorell
