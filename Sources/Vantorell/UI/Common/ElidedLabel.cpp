#include "Vantorell/UI/Common/ElidedLabel.h"

#include "VantorellCore/Support/CombiningMarks.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vantorell {

ElidedLabel::ElidedLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
    : QWidget(parent), text_(text), line_(shownLine(text)), colour_(colour) {
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

void ElidedLabel::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    line_ = shownLine(text);
    updateGeometry();
    update();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode) {
    elideMode_ = mode;
    update();
}

QString ElidedLabel::shownLine(const QString& text) {
    // Outside text may carry line breaks, and stacks of combining marks that take seconds to lay
    // out; one line is shown, with a readable number of marks.
    QString line = withCombiningMarksCapped(text);
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

QString ElidedLabel::displayedText() const {
    return fontMetrics().elidedText(line_, elideMode_, width());
}

QSize ElidedLabel::sizeHint() const {
    // Rounded up: a width rounded down would cut the last glyph of a text that fits.
    return QSize(int(std::ceil(QFontMetricsF(font()).horizontalAdvance(line_))), fontMetrics().height());
}

QSize ElidedLabel::minimumSizeHint() const {
    return QSize(0, fontMetrics().height());
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(colour_);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, displayedText());
}

} // namespace vantorell
