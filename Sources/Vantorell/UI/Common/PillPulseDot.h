#pragma once

#include <QColor>
#include <QWidget>

namespace vantorell {

// A pill's pulsing dot (gold on the scrolling-capture pill); `opacity` is animated.
class PillPulseDot : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double opacity READ opacity WRITE setOpacity)
public:
    PillPulseDot(const QColor& colour, int diameter, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(diameter_, diameter_); }
    double opacity() const { return opacity_; }
    void setOpacity(double opacity);
    // Fades from full opacity to 0.35 and back, `halfCycleMs` each way, until the dot goes.
    void startPulsing(int halfCycleMs);
    bool isPulsing() const { return pulsing_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_;
    int diameter_;
    double opacity_ = 1.0;
    bool pulsing_ = false;
};

} // namespace vantorell
