#include "Vantorell/UI/Annotator/PresetCard.h"

#include "Vantorell/UI/Common/SoftShadow.h"
#include "Vantorell/UI/Common/ThemeFont.h"
#include "Vantorell/UI/Common/VantTheme.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vantorell {

namespace {

// Room for the half of the ring that lies outside the swatch's outline.
constexpr double ringMargin = 1.5;
constexpr double titleSpacing = 5;
constexpr QSizeF miniCardSize(44, 26);
constexpr double checkerSquare = 10;

void paintCheckerboard(QPainter& painter, const QRectF& area) {
    const QColor grey = QColor::fromRgbF(0.91f, 0.90f, 0.88f);
    painter.fillRect(area, Qt::white);
    const int rows = int(std::ceil(area.height() / checkerSquare));
    const int columns = int(std::ceil(area.width() / checkerSquare));
    for (int row = 0; row < rows; ++row)
        for (int column = (row + 1) % 2; column < columns; column += 2)
            painter.fillRect(QRectF(area.left() + column * checkerSquare, area.top() + row * checkerSquare,
                                    checkerSquare, checkerSquare),
                             grey);
}

} // namespace

PresetCard::PresetCard(BeautifierPreset preset, QWidget* parent) : QAbstractButton(parent), preset_(preset) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(displayName(preset));
}

void PresetCard::setSelected(bool selected) {
    if (selected_ == selected)
        return;
    selected_ = selected;
    update();
}

QFont PresetCard::titleFont() const {
    return themeFont(10.5, selected_ ? FontWeight::Bold : FontWeight::Medium);
}

QSize PresetCard::sizeHint() const {
    // Measured in the bold face so the card keeps its size whichever way it is drawn.
    const QFontMetricsF metrics(themeFont(10.5, FontWeight::Bold));
    const double width = std::max(metrics.horizontalAdvance(displayName(preset_)), miniCardSize.width() + 16);
    const double height = 2 * ringMargin + swatchHeight + titleSpacing + metrics.height();
    return QSize(int(std::ceil(width + 2 * ringMargin)), int(std::ceil(height)));
}

QSize PresetCard::minimumSizeHint() const {
    return sizeHint();
}

void PresetCard::paintSwatch(QPainter& painter, const QRectF& swatch) const {
    QPainterPath outline;
    outline.addRoundedRect(swatch, swatchRadius, swatchRadius);
    painter.save();
    painter.setClipPath(outline);
    const QList<ColorRGBA> colours = gradientColors(preset_);
    if (colours.isEmpty()) {
        paintCheckerboard(painter, swatch);
    } else {
        QLinearGradient gradient(swatch.topLeft(), swatch.bottomRight());
        for (qsizetype i = 0; i < colours.size(); ++i) {
            const double stop = colours.size() == 1 ? 0 : double(i) / double(colours.size() - 1);
            gradient.setColorAt(stop, colours[i].qColor().value_or(Qt::transparent));
        }
        painter.fillRect(swatch, gradient);
    }
    const QRectF mini(QPointF(swatch.center().x() - miniCardSize.width() / 2,
                              swatch.center().y() - miniCardSize.height() / 2),
                      miniCardSize);
    paintCard(painter, mini,
              CardStyle{4, QColor::fromRgbF(1, 1, 1, 0.92f), QColor(), 1, QColor::fromRgbF(0, 0, 0, 0.22f), 4,
                        0, 2});
    painter.restore();

    painter.setBrush(Qt::NoBrush);
    painter.setPen(selected_ ? QPen(VantTheme::warmGold(), selectedRingWidth)
                             : QPen(VantTheme::hairlineBorder(), ringWidth));
    painter.drawPath(outline);
}

void PresetCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF swatch(ringMargin, ringMargin, width() - 2 * ringMargin, swatchHeight);
    paintSwatch(painter, swatch);

    painter.setFont(titleFont());
    painter.setPen(selected_ ? VantTheme::warmGoldDeep() : VantTheme::inkPrimary());
    const QRectF title(0, swatch.bottom() + titleSpacing, width(), height() - swatch.bottom() - titleSpacing);
    painter.drawText(title, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, displayName(preset_));
}

} // namespace vantorell
