#pragma once

#include <QRegion>
#include <QWidget>

namespace vantorell {

// One click highlight: a ring and a disc in gold (left button) or crimson (right button) that
// widen from the click and fade out over 0.38 s, starting when the view is first shown. Where
// nothing blends its window (no compositing manager), a ring can only be opaque: it is the
// window's shape, which thins from within to nothing over the same time.
class ClickRippleRingView : public QWidget {
    Q_OBJECT
public:
    explicit ClickRippleRingView(bool isRightClick, QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(68, 68); }

    bool isRightClick() const { return isRightClick_; }
    // Whether the expansion has begun.
    bool expanded() const { return expanded_; }
    // How far it has gone, from 0 to 1 (eased).
    double progress() const { return progress_; }
    QColor colour() const;

    // The ring in a view of `size` at `progress`, where nothing blends it; empty at the end.
    static QRegion flatShape(QSize size, double progress);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void followProgress();

    bool isRightClick_;
    bool expanded_ = false;
    double progress_ = 0.0;
};

} // namespace vantorell
