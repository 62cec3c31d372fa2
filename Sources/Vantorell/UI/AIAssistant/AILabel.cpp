#include "Vantorell/UI/AIAssistant/AILabel.h"

#include <QLabel>

namespace vantorell {

QLabel* aiLabel(const QString& text, const QFont& font, const QColor& colour, bool wraps) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(wraps);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    if (wraps)
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    return label;
}

} // namespace vantorell
