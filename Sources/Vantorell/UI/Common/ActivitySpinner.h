#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace vantorell {

// The indeterminate progress wheel: twelve spokes whose brightness turns round while the widget is
// on screen. It animates only while visible, so a hidden spinner costs nothing.
class ActivitySpinner : public QWidget {
    Q_OBJECT
public:
    explicit ActivitySpinner(int side = 28, QWidget* parent = nullptr);

    void setColour(const QColor& colour);
    bool isSpinning() const { return timer_.isActive(); }
    QSize sizeHint() const override { return QSize(side_, side_); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int spokeCount = 12;

    int side_;
    int step_ = 0;
    QColor colour_;
    QTimer timer_;
};

} // namespace vantorell
