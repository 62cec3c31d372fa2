#include "Vantorell/UI/Pinned/PinPillButton.h"

#include "Vantorell/UI/Common/SymbolIcon.h"
#include "Vantorell/UI/Common/VantTheme.h"

#include <QPainter>

namespace vantorell {

namespace {
constexpr double symbolSize = 11.0;
}

PinPillButton::PinPillButton(const QString& symbol, const QString& help, QWidget* parent)
    : QAbstractButton(parent), symbolName_(symbol) {
    setToolTip(help);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(side, side);
    setCursor(Qt::ArrowCursor);
}

void PinPillButton::setSymbolName(const QString& symbol) {
    symbolName_ = symbol;
    update();
}

void PinPillButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor disc = VantTheme::alabasterSurface();
    if (isDown())
        disc = disc.darker(108);
    painter.setBrush(disc);
    painter.drawEllipse(QRectF(rect()));
    const QRectF symbol((width() - symbolSize) / 2.0, (height() - symbolSize) / 2.0, symbolSize, symbolSize);
    SymbolIcon::paint(painter, symbolName_, symbol, VantTheme::inkPrimary());
}

PinPillButton* pinPillButton(const QString& symbol, const QString& help, std::function<void()> action,
                             QWidget* parent) {
    auto* button = new PinPillButton(symbol, help, parent);
    QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] {
        if (action)
            action();
    });
    return button;
}

} // namespace vantorell
