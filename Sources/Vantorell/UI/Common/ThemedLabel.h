#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace vantorell {

// A text of the interface: plain text (texts from elsewhere never turn into markup) in `font` and
// `colour`, shown whole on one line.
QLabel* themedLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr);

// The same, wrapping over as many lines as it needs.
QLabel* wrappingLabel(const QString& text, const QFont& font, const QColor& colour,
                      QWidget* parent = nullptr);

} // namespace vantorell
