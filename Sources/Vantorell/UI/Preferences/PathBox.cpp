#include "Vantorell/UI/Preferences/PathBox.h"

#include "Vantorell/UI/Common/PlainTextToolTip.h"
#include "Vantorell/UI/Common/ThemeFont.h"
#include "Vantorell/UI/Common/VantTheme.h"

#include <QPainter>

namespace vantorell {

namespace {
constexpr int paddingX = 10;
constexpr int paddingY = 7;
} // namespace

PathBox::PathBox(QWidget* parent)
    : RoundedPanel(7, VantTheme::alabasterElevated(), VantTheme::hairlineBorder(), 1.0, parent) {
    setFont(themeFont(11.5, FontWeight::Regular, FontDesign::Monospaced));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PathBox::setPath(const QString& path) {
    path_ = path;
    setToolTip(plainTextToolTip(path));
    update();
}

QString PathBox::displayedText() const {
    return fontMetrics().elidedText(path_, Qt::ElideMiddle, std::max(0, width() - 2 * paddingX));
}

QSize PathBox::sizeHint() const {
    return QSize(fontMetrics().horizontalAdvance(path_) + 2 * paddingX,
                 fontMetrics().height() + 2 * paddingY);
}

QSize PathBox::minimumSizeHint() const {
    return QSize(4 * paddingX, sizeHint().height());
}

void PathBox::paintEvent(QPaintEvent* event) {
    RoundedPanel::paintEvent(event);
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(VantTheme::inkPrimary());
    painter.drawText(rect().adjusted(paddingX, 0, -paddingX, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     displayedText());
}

} // namespace vantorell
