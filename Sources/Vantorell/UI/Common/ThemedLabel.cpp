#include "Vantorell/UI/Common/ThemedLabel.h"

#include "Vantorell/UI/Common/TextLabel.h"

namespace vantorell {

QLabel* themedLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = new TextLabel(text, parent);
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
