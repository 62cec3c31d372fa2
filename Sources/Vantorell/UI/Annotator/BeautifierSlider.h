#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QSlider;

namespace vantorell {

// One titled slider of the beautifier sidebar: the title and the rounded value ("48 px") above a
// continuous slider over `minimum`...`maximum`. While the handle is held, each move is reported as
// dragged and the release as one commit, unless the handle is let go where it was taken (then the
// drag is only abandoned); a key, wheel or page step is a commit of its own.
class BeautifierSlider : public QWidget {
    Q_OBJECT
public:
    // Slider positions per unit: fine enough to feel continuous on a 220-point track.
    static constexpr int stepsPerUnit = 100;

    BeautifierSlider(const QString& title, double minimum, double maximum, const QString& unit,
                     QWidget* parent = nullptr);

    // The whole number nearest to `value` (halves away from zero), a space and the unit.
    static QString valueText(double value, const QString& unit);

    const QString& title() const { return title_; }
    QString valueText() const;
    double value() const;
    // Shows `value` without reporting it; the handle stays where the user holds it.
    void setValue(double value);
    QSlider* slider() const { return slider_; }

signals:
    void valueDragged(double value);
    void valueCommitted(double value);
    // The handle was let go at the value it was pressed at: nothing to commit.
    void dragAbandoned();

private:
    double sliderValue() const;

    QString title_;
    QString unit_;
    double value_ = 0;
    int pressedPosition_ = 0;
    QLabel* valueLabel_;
    QSlider* slider_;
};

} // namespace vantorell
