#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;

namespace vantorell {

// A label of the AI window: plain text (server texts never turn into markup), in the given font
// and colour, wrapping over as many lines as it needs when `wraps`.
QLabel* aiLabel(const QString& text, const QFont& font, const QColor& colour, bool wraps = false);

} // namespace vantorell
