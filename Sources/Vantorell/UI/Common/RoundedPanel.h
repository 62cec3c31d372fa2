#pragma once

#include <QColor>
#include <QWidget>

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

} // namespace vantorell
