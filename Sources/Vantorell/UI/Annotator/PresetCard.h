#pragma once

#include "VantorellCore/Models/BeautifierPreset.h"

#include <QAbstractButton>

namespace vantorell {

// One card of the beautifier's preset grid: the backdrop's swatch (the checkerboard for the
// transparent one, the gradient from top left to bottom right for the others) with a small white
// card on it, and the preset's name below. A selected card is ringed in gold.
class PresetCard : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double swatchHeight = 48;
    static constexpr double swatchRadius = 8;
    static constexpr double selectedRingWidth = 2.5;
    static constexpr double ringWidth = 1;

    PresetCard(BeautifierPreset preset, QWidget* parent = nullptr);

    BeautifierPreset preset() const { return preset_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont titleFont() const;
    void paintSwatch(QPainter& painter, const QRectF& swatch) const;

    BeautifierPreset preset_;
    bool selected_ = false;
};

} // namespace vantorell
