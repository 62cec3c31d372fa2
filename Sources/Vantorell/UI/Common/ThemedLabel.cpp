#include "Vantorell/UI/Common/ThemedLabel.h"

#include <QEvent>
#include <QLabel>

namespace vantorell {

namespace {

// A label that remembers its height for the last width asked. Layouts ask a wrapping label for its
// height at the same width several times in one pass, and each answer lays the whole text out again.
class ThemedTextLabel : public QLabel {
public:
    using QLabel::QLabel;

    int heightForWidth(int width) const override {
        const QMargins margins = contentsMargins();
        if (width != cachedWidth_ || wordWrap() != cachedWrap_ || text() != cachedText_ ||
            margins != cachedMargins_ ||
            alignment() != cachedAlignment_ || indent() != cachedIndent_ || margin() != cachedMargin_) {
            cachedHeight_ = QLabel::heightForWidth(width);
            cachedWidth_ = width;
            cachedWrap_ = wordWrap();
            cachedText_ = text();
            cachedMargins_ = margins;
            cachedAlignment_ = alignment();
            cachedIndent_ = indent();
            cachedMargin_ = margin();
        }
        return cachedHeight_;
    }

protected:
    void changeEvent(QEvent* event) override {
        cachedWidth_ = -1;
        QLabel::changeEvent(event);
    }

private:
    mutable int cachedWidth_ = -1;
    mutable int cachedHeight_ = -1;
    mutable bool cachedWrap_ = false;
    mutable QString cachedText_;
    mutable QMargins cachedMargins_;
    mutable Qt::Alignment cachedAlignment_;
    mutable int cachedIndent_ = -1;
    mutable int cachedMargin_ = 0;
};

} // namespace

QLabel* themedLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = new ThemedTextLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QLabel* wrappingLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    QLabel* label = themedLabel(text, font, colour, parent);
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    return label;
}

} // namespace vantorell
