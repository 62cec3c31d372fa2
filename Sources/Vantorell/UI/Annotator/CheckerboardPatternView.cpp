#include "Vantorell/UI/Annotator/CheckerboardPatternView.h"

#include <QPainter>

#include <cmath>

namespace vantorell {

CheckerboardPatternView::CheckerboardPatternView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void CheckerboardPatternView::paint(QPainter& painter, const QRectF& rect) {
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    const int rows = int(std::ceil(rect.height() / squareSide));
    const int columns = int(std::ceil(rect.width() / squareSide));
    static const QColor grey = QColor::fromRgbF(0.91f, 0.90f, 0.88f);
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            painter.fillRect(QRectF(rect.left() + column * squareSide, rect.top() + row * squareSide,
                                    squareSide, squareSide),
                             (row + column) % 2 == 0 ? QColor(Qt::white) : grey);
}

void CheckerboardPatternView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(rect()));
}

} // namespace vantorell
