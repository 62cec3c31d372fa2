#pragma once

#include <QWidget>

class QPainter;

namespace vantorell {

// Ten-point squares, white at the top left and warm grey beside it, that show where a picture is
// transparent.
class CheckerboardPatternView : public QWidget {
    Q_OBJECT
public:
    static constexpr double squareSide = 10;

    explicit CheckerboardPatternView(QWidget* parent = nullptr);

    // Fills `rect` with the pattern, its first square at the rect's top left. Squares of the last
    // row and column reach past the rect unless the painter clips them.
    static void paint(QPainter& painter, const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vantorell
