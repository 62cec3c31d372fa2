#include "Vantorell/UI/Common/HairlineDivider.h"

#include "Vantorell/UI/Common/VantTheme.h"

#include <QFrame>

namespace vantorell {

QFrame* hairlineDivider(Qt::Orientation orientation, QWidget* parent, int length) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::NoFrame);
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else if (length > 0)
        line->setFixedSize(1, length);
    else
        line->setFixedWidth(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, VantTheme::hairlineBorder());
    line->setPalette(palette);
    return line;
}

} // namespace vantorell
