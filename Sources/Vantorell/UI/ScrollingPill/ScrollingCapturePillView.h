#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <functional>

class QLabel;

namespace vantorell {

class DaylightButton;
class ScrollingCaptureService;

// The round cancel button of the pill: an "xmark" in a stone-coloured circle.
class PillCancelButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PillCancelButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(24, 24); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A pill's pulsing dot (gold on the scrolling-capture pill); `opacity` is animated.
class PillPulseDot : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double opacity READ opacity WRITE setOpacity)
public:
    explicit PillPulseDot(QWidget* parent = nullptr);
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

// The content of the scrolling-capture pill: a pulsing dot, the service's status line and frame
// count, "Finish & Stitch" and a cancel button on a gold-rimmed capsule. It keeps no capture state:
// it shows the service's published values as they change and hands both presses on unchanged.
// The pill can be dragged anywhere by its background.
class ScrollingCapturePillView : public QWidget {
    Q_OBJECT
public:
    ScrollingCapturePillView(ScrollingCaptureService& service, std::function<void()> onFinish,
                             std::function<void()> onCancel, QWidget* parent = nullptr);

    // "<n> frames captured", also for one frame.
    static QString frameCountText(int count);

    QLabel* statusLabel() const { return status_; }
    QLabel* countLabel() const { return count_; }
    DaylightButton* finishButton() const { return finish_; }
    PillCancelButton* cancelButton() const { return cancel_; }
    PillPulseDot* pulseDot() const { return dot_; }
    // Whether the dot pulses: set once the view is on screen.
    bool pulse() const { return pulse_; }
    // The capsule, in this view's coordinates.
    QRectF capsuleRect() const;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* status_ = nullptr;
    QLabel* count_ = nullptr;
    DaylightButton* finish_ = nullptr;
    PillCancelButton* cancel_ = nullptr;
    PillPulseDot* dot_ = nullptr;
    bool pulse_ = false;
};

} // namespace vantorell
