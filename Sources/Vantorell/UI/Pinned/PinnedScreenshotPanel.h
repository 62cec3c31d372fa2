#pragma once

#include "Vantorell/UI/Common/FloatingPanel.h"

#include <QPoint>
#include <QRect>

namespace vantorell {

class PinnedScreenshotView;

// The floating window of one pin: borderless, above other windows on every desktop, never
// activating the application. It is moved by dragging anywhere and resized from a thin band along
// its edges, keeping the ratio of its first frame: the window manager does both when it can, and
// the panel itself otherwise, and a window manager that ignores the ratio is corrected after it.
class PinnedScreenshotPanel : public FloatingPanel {
    Q_OBJECT
public:
    // How far in from the edges a press resizes instead of moving.
    static constexpr int resizeBand = 6;

    PinnedScreenshotPanel(const QRect& frame, PinnedScreenshotView* view, WindowSystem windowSystem);

    // Shows the panel and tells the window manager the ratio it keeps.
    void present();

    QSize aspectRatio() const { return aspectRatio_; }
    PinnedScreenshotView* view() const { return view_; }
    // The edges a press at `position` (in the panel's points) resizes; none for a move.
    Qt::Edges edgesAt(const QPoint& position) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void applyAspectHints();

    PinnedScreenshotView* view_;
    QSize aspectRatio_;
    // A drag the panel carries out itself, for window managers that offer none.
    struct Drag {
        Qt::Edges edges;
        QPoint pressGlobal;
        QRect startFrame;
    };
    std::optional<Drag> drag_;
    bool correcting_ = false;
};

} // namespace vantorell
