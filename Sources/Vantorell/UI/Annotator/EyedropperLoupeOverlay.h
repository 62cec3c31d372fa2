#pragma once

#include "VantorellCore/Sampling/LoupeSample.h"

#include <QWidget>

namespace vantorell {

// The eyedropper's magnifier: the pixels around the pointer as a grid of large squares in a
// 99-point circle, the centre one outlined, over a readout of the centre colour. It takes no
// pointer input.
class EyedropperLoupeOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr double magnifierSide = 99;
    // Room around the magnifier and readout for their shadows.
    static constexpr int shadowMargin = 12;

    explicit EyedropperLoupeOverlay(QWidget* parent = nullptr);

    const LoupeSample& loupe() const { return loupe_; }
    void setLoupe(const LoupeSample& loupe);

    // Where the magnifier and the readout are drawn, in the overlay's coordinates.
    QRectF magnifierRect() const;
    QRectF readoutRect() const;

    QSize sizeHint() const override;

    // Draws the grid of `loupe` into a square `side` points wide whose top left is the origin.
    static void paintGrid(QPainter& painter, const LoupeSample& loupe, double side);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSizeF readoutSize() const;

    LoupeSample loupe_{SampledPixelColor(0, 0, 0, 0, 0), {}, 0};
};

} // namespace vantorell
