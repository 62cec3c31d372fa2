#include "Vantorell/UI/Annotator/EyedropperLoupeOverlay.h"

#include "Vantorell/UI/Common/SoftShadow.h"
#include "Vantorell/UI/Common/ThemeFont.h"
#include "Vantorell/UI/Common/VantTheme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vantorell {

namespace {

constexpr double stackSpacing = 6;
constexpr double readoutSwatch = 12;
constexpr double readoutSpacing = 6;
constexpr double readoutHorizontalPadding = 9;
constexpr double readoutVerticalPadding = 5;

QFont hexFont() {
    return themeFont(11, FontWeight::Bold, FontDesign::Monospaced);
}

QFont rgbFont() {
    return themeFont(9.5, FontWeight::Medium, FontDesign::Monospaced);
}

} // namespace

EyedropperLoupeOverlay::EyedropperLoupeOverlay(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

void EyedropperLoupeOverlay::setLoupe(const LoupeSample& loupe) {
    if (loupe_ == loupe)
        return;
    const bool resize = loupe_.centerColor.rgbString() != loupe.centerColor.rgbString();
    loupe_ = loupe;
    if (resize)
        updateGeometry();
    update();
}

QSizeF EyedropperLoupeOverlay::readoutSize() const {
    const QFontMetricsF hex(hexFont());
    const QFontMetricsF rgb(rgbFont());
    const double text = std::max(hex.horizontalAdvance(loupe_.centerColor.hex),
                                 rgb.horizontalAdvance(loupe_.centerColor.rgbString()));
    const double height = std::max(readoutSwatch, hex.height() + 1 + rgb.height());
    return QSizeF(readoutSwatch + readoutSpacing + text + 2 * readoutHorizontalPadding,
                  height + 2 * readoutVerticalPadding);
}

QSize EyedropperLoupeOverlay::sizeHint() const {
    const QSizeF readout = readoutSize();
    const double width = std::max(magnifierSide, readout.width()) + 2 * shadowMargin;
    const double height = magnifierSide + stackSpacing + readout.height() + 2 * shadowMargin;
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

QRectF EyedropperLoupeOverlay::magnifierRect() const {
    return QRectF(width() / 2.0 - magnifierSide / 2, shadowMargin, magnifierSide, magnifierSide);
}

QRectF EyedropperLoupeOverlay::readoutRect() const {
    const QSizeF size = readoutSize();
    return QRectF(width() / 2.0 - size.width() / 2, magnifierRect().bottom() + stackSpacing, size.width(),
                  size.height());
}

void EyedropperLoupeOverlay::paintGrid(QPainter& painter, const LoupeSample& loupe, double side) {
    const qsizetype rows = loupe.grid.size();
    if (rows == 0)
        return;
    const double cell = side / double(rows);
    const QPen cellLine(QColor::fromRgbF(0, 0, 0, 0.08f), 0.5);
    for (qsizetype row = 0; row < rows; ++row)
        for (qsizetype column = 0; column < loupe.grid[row].size(); ++column) {
            const QRectF square(double(column) * cell, double(row) * cell, cell, cell);
            painter.fillRect(square, loupe.grid[row][column].qColor().value_or(Qt::transparent));
            painter.setPen(cellLine);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(square);
        }
    const QRectF centre(loupe.radius * cell, loupe.radius * cell, cell, cell);
    painter.setPen(QPen(VantTheme::warmGold(), 2));
    painter.drawRect(centre);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(centre.adjusted(1.5, 1.5, -1.5, -1.5));
}

void EyedropperLoupeOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF magnifier = magnifierRect();
    QPainterPath circle;
    circle.addEllipse(magnifier);
    paintSoftShadow(painter, circle, QColor::fromRgbF(0, 0, 0, 0.24f), 10, 0, 4);
    painter.save();
    painter.setClipPath(circle);
    painter.translate(magnifier.topLeft());
    paintGrid(painter, loupe_, magnifier.width());
    painter.restore();
    painter.setPen(QPen(VantTheme::warmGold(), 2.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(magnifier);

    const QRectF readout = readoutRect();
    paintCard(painter, readout,
              CardStyle::filled(8, VantTheme::alabasterElevated(), VantTheme::hairlineBorder())
                  .withShadow(VantTheme::shade(0.16), 6, 2));

    const QRectF swatch(readout.left() + readoutHorizontalPadding, readout.center().y() - readoutSwatch / 2,
                        readoutSwatch, readoutSwatch);
    painter.setBrush(loupe_.centerColor.rgba.qColor().value_or(Qt::transparent));
    painter.setPen(QPen(VantTheme::hairlineBorder(), 1));
    painter.drawEllipse(swatch);

    const QFontMetricsF hex(hexFont());
    const QFontMetricsF rgb(rgbFont());
    const double textLeft = swatch.right() + readoutSpacing;
    const double textTop = readout.center().y() - (hex.height() + 1 + rgb.height()) / 2;
    painter.setFont(hexFont());
    painter.setPen(VantTheme::inkPrimary());
    painter.drawText(QRectF(textLeft, textTop, readout.right() - textLeft, hex.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, loupe_.centerColor.hex);
    painter.setFont(rgbFont());
    painter.setPen(VantTheme::inkSecondary());
    painter.drawText(QRectF(textLeft, textTop + hex.height() + 1, readout.right() - textLeft, rgb.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, loupe_.centerColor.rgbString());
}

} // namespace vantorell
