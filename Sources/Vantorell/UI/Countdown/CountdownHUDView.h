#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QVariantAnimation;

namespace vantorell {

class CountdownState;
class DaylightButton;

// The ring of the countdown: a stone track, a gold arc for the time left running clockwise from
// twelve o'clock, and the whole seconds in the middle.
class CountdownRingView : public QWidget {
    Q_OBJECT
public:
    explicit CountdownRingView(QWidget* parent = nullptr);

    // Moves the arc to `progress`, gliding there over one tick when `animated`.
    void setProgress(double progress, bool animated);
    double displayedProgress() const { return displayed_; }
    void setSeconds(int seconds);
    int seconds() const { return seconds_; }

    // The ring's circle is 72 across; its stroke reaches 3 beyond it on every side.
    static constexpr int ringDiameter = 72;
    static constexpr int lineWidth = 6;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double displayed_ = 1.0;
    int seconds_ = 3;
    QVariantAnimation* animation_;
};

// The countdown card: ring, label and Cancel on a raised card with a gold outline.
class CountdownHUDView : public QWidget {
    Q_OBJECT
public:
    CountdownHUDView(CountdownState& state, std::function<void()> onCancel, QWidget* parent = nullptr);

    CountdownRingView* ring() const { return ring_; }
    QLabel* labelView() const { return label_; }
    DaylightButton* cancelButton() const { return cancel_; }
    QRectF cardRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CountdownRingView* ring_;
    QLabel* label_;
    DaylightButton* cancel_;
};

} // namespace vantorell
