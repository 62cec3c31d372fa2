#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

namespace vantorell {

// A plain container drawn as a rounded rectangle with a fill and an outline; the cards, boxes and
// fields of the preferences window and the guide sit on it.
class RoundedPanel : public QWidget {
    Q_OBJECT
public:
    RoundedPanel(double radius, const QColor& fill, const QColor& outline, double outlineWidth = 1.0,
                 QWidget* parent = nullptr);

    const QColor& outline() const { return outline_; }
    void setColours(const QColor& fill, const QColor& outline);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double radius_;
    QColor fill_;
    QColor outline_;
    double outlineWidth_;
};

// A fixed text of the interface: plain text in `font` and `colour`, shown whole.
QLabel* themedLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr);

// The one-pixel separator between the sections of a window, in the hairline colour.
QWidget* hairlineDivider(QWidget* parent = nullptr);

} // namespace vantorell
