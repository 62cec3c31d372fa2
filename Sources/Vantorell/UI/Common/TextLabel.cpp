#include "Vantorell/UI/Common/TextLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLine>

#include <algorithm>
#include <cmath>

namespace vantorell {

namespace {

// The text as QLabel's text drawing lays it out: new lines break lines, carriage returns are spaces.
QString laidOutText(QString text) {
    for (QChar& character : text) {
        if (character == u'\n')
            character = QChar::LineSeparator;
        else if (character == u'\r')
            character = u' ';
    }
    return text;
}

} // namespace

TextLabel::TextLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

TextLabel::~TextLabel() = default;

void TextLabel::setCapsuleFill(const QColor& fill) {
    capsuleFill_ = fill;
    update();
}

bool TextLabel::measuresItself() const {
    const QString& shown = text();
    return textFormat() == Qt::PlainText && !shown.isEmpty() && !buddy() && indent() <= 0 &&
           frameWidth() == 0 &&
           !(textInteractionFlags() &
             (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable)) &&
           !shown.contains(u'\t') && !shown.contains(QChar(0x9c)); // tab stops; length variants
}

TextLabel::Inputs TextLabel::currentInputs() const {
    return Inputs{text(), font(), wordWrap(), margin(), contentsMargins(), minimumSize(), maximumWidth()};
}

void TextLabel::refresh(const Inputs& inputs) const {
    if (inputs_ && *inputs_ == inputs)
        return;
    if (!inputs_ || inputs_->text != inputs.text || inputs_->font != inputs.font) {
        layout_ = std::make_unique<QTextLayout>(laidOutText(inputs.text), inputs.font);
        QTextOption option;
        option.setTextDirection(Qt::LeftToRight);
        layout_->setTextOption(option);
        // The layout stays open: every measure clears its lines and breaks the shaped text again,
        // where beginning a new layout would shape it all again.
        layout_->beginLayout();
        const QFontMetricsF metrics(inputs.font);
        leading_ = metrics.leading();
        averageCharWidth_ = QFontMetrics(inputs.font).averageCharWidth();
        lineSpacing_ = QFontMetrics(inputs.font).lineSpacing();
    }
    inputs_ = inputs;
    hints_.reset();
    heightWidth_ = -1;
}

QSize TextLabel::textSize(int lineWidth) const {
    const qreal width = inputs_->wordWrap ? std::max(0, lineWidth) : qreal(0x01000000);
    qreal height = -leading_;
    qreal widest = 0;
    layout_->clearLayout();
    for (QTextLine line = layout_->createLine(); line.isValid(); line = layout_->createLine()) {
        line.setLineWidth(width);
        // Lines sit on whole pixels.
        height = std::ceil(height + leading_);
        line.setPosition(QPointF(0, height));
        height += line.ascent() + line.descent();
        widest = std::max(widest, line.naturalTextWidth());
    }
    return QSize(int(std::ceil(widest)), int(std::ceil(height)));
}

QSize TextLabel::sizeForWidth(int width) const {
    const Inputs& in = *inputs_;
    if (in.minimumSize.width() > 0)
        width = std::max(width, in.minimumSize.width());
    const QSize margins(in.contentsMargins.left() + in.contentsMargins.right(),
                        in.contentsMargins.top() + in.contentsMargins.bottom());
    const int extra = 2 * in.margin;
    const bool tryWidths = width < 0 && in.wordWrap;
    if (tryWidths) {
        width = std::min(averageCharWidth_ * 80, in.maximumWidth);
    } else if (width < 0) {
        width = 2000;
    }
    width -= extra + margins.width();
    QSize text = textSize(width);
    // Short texts are tried narrower, as QLabel does, so they do not stretch out into one long line.
    if (tryWidths) {
        if (text.height() < 4 * lineSpacing_ && text.width() > width / 2)
            text = textSize(width / 2);
        if (text.height() < 2 * lineSpacing_ && text.width() > width / 4)
            text = textSize(width / 4);
    }
    return (QSize(text.width() + extra, text.height() + extra) + margins).expandedTo(in.minimumSize);
}

QSize TextLabel::sizeHint() const {
    if (!measuresItself())
        return QLabel::sizeHint();
    minimumSizeHint();
    return hints_->size;
}

QSize TextLabel::minimumSizeHint() const {
    if (!measuresItself())
        return QLabel::minimumSizeHint();
    ensurePolished();
    refresh(currentInputs());
    if (!hints_) {
        Hints hints;
        hints.size = sizeForWidth(-1);
        // As tall as one line, as wide as the widest word.
        hints.minimum = QSize(sizeForWidth(0).width(),
                              std::min(sizeForWidth(QWIDGETSIZE_MAX).height(), hints.size.height()));
        hints_ = hints;
    }
    return hints_->minimum;
}

int TextLabel::heightForWidth(int width) const {
    if (!measuresItself())
        return QLabel::heightForWidth(width);
    refresh(currentInputs());
    if (width != heightWidth_) {
        heightForWidth_ = sizeForWidth(width).height();
        heightWidth_ = width;
    }
    return heightForWidth_;
}

void TextLabel::paintEvent(QPaintEvent* event) {
    if (capsuleFill_.isValid()) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(capsuleFill_);
        const QRectF bounds = rect();
        const qreal radius = bounds.height() / 2;
        painter.drawRoundedRect(bounds, radius, radius);
    }
    QLabel::paintEvent(event);
}

} // namespace vantorell
