#include "Vantorell/UI/Pinned/PinnedScreenshotPanel.h"

#include "Platform/WindowHints.h"
#include "Vantorell/UI/Pinned/PinnedPanelGeometry.h"
#include "Vantorell/UI/Pinned/PinnedScreenshotView.h"

#include <QMouseEvent>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

namespace vantorell {

namespace {

Qt::CursorShape cursorFor(Qt::Edges edges) {
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical)
        return bool(edges & Qt::LeftEdge) == bool(edges & Qt::TopEdge) ? Qt::SizeFDiagCursor
                                                                       : Qt::SizeBDiagCursor;
    if (horizontal)
        return Qt::SizeHorCursor;
    if (vertical)
        return Qt::SizeVerCursor;
    return Qt::ArrowCursor;
}

// Within a pixel of `ratio`: rounding leaves no more, and correcting it would only make the window
// manager and the panel answer each other.
bool keepsRatio(QSize size, QSize ratio) {
    return std::abs(qint64(size.width()) * ratio.height() - qint64(size.height()) * ratio.width()) <=
           std::max(ratio.width(), ratio.height());
}

} // namespace

PinnedScreenshotPanel::PinnedScreenshotPanel(const QRect& frame, PinnedScreenshotView* view,
                                             WindowSystem windowSystem)
    : FloatingPanel(frame, windowSystem), view_(view), aspectRatio_(frame.size()) {
    setMinimumSize(pinnedPanelMinimumSize);
    setMouseTracking(true);
    setContent(view);
}

void PinnedScreenshotPanel::present() {
    FloatingPanel::present();
    applyAspectHints();
}

Qt::Edges PinnedScreenshotPanel::edgesAt(const QPoint& position) const {
    Qt::Edges edges;
    if (position.x() < resizeBand)
        edges |= Qt::LeftEdge;
    else if (position.x() >= width() - resizeBand)
        edges |= Qt::RightEdge;
    if (position.y() < resizeBand)
        edges |= Qt::TopEdge;
    else if (position.y() >= height() - resizeBand)
        edges |= Qt::BottomEdge;
    return edges;
}

void PinnedScreenshotPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const Qt::Edges edges = edgesAt(event->position().toPoint());
    QWindow* window = windowHandle();
    const bool byWindowManager =
        window && (edges ? window->startSystemResize(edges) : window->startSystemMove());
    if (!byWindowManager)
        drag_ = Drag{edges, event->globalPosition().toPoint(), geometry()};
    event->accept();
}

void PinnedScreenshotPanel::mouseMoveEvent(QMouseEvent* event) {
    if (!drag_) {
        setCursor(cursorFor(edgesAt(event->position().toPoint())));
        return;
    }
    const QPoint delta = event->globalPosition().toPoint() - drag_->pressGlobal;
    const QRect start = drag_->startFrame;
    if (!drag_->edges) {
        move(start.topLeft() + delta);
        return;
    }
    QRect frame = start;
    if (drag_->edges & Qt::LeftEdge)
        frame.setLeft(start.left() + delta.x());
    if (drag_->edges & Qt::RightEdge)
        frame.setRight(start.right() + delta.x());
    if (drag_->edges & Qt::TopEdge)
        frame.setTop(start.top() + delta.y());
    if (drag_->edges & Qt::BottomEdge)
        frame.setBottom(start.bottom() + delta.y());
    const QSize size = constrainToAspect(frame.size(), start.size(), aspectRatio_);
    // The edges opposite the dragged ones stay where they were.
    const int left = drag_->edges & Qt::LeftEdge ? start.right() + 1 - size.width() : start.left();
    const int top = drag_->edges & Qt::TopEdge ? start.bottom() + 1 - size.height() : start.top();
    setGeometry(QRect(QPoint(left, top), size));
}

void PinnedScreenshotPanel::mouseReleaseEvent(QMouseEvent* event) {
    drag_.reset();
    event->accept();
}

// A window manager that ignores the ratio's hints resized the panel freely; the panel takes the
// nearest size with its ratio instead.
void PinnedScreenshotPanel::resizeEvent(QResizeEvent* event) {
    FloatingPanel::resizeEvent(event);
    if (!correcting_ && event->oldSize().isValid()) {
        const QSize kept = constrainToAspect(event->size(), event->oldSize(), aspectRatio_);
        if (!keepsRatio(event->size(), aspectRatio_) ||
            event->size() != event->size().expandedTo(minimumSize())) {
            correcting_ = true;
            resize(kept);
            correcting_ = false;
        }
    }
    applyAspectHints();
}

void PinnedScreenshotPanel::moveEvent(QMoveEvent* event) {
    FloatingPanel::moveEvent(event);
    applyAspectHints();
}

void PinnedScreenshotPanel::applyAspectHints() {
    if (isVisible())
        windowSystem().hints->keepAspectRatio(windowHandle(), aspectRatio_);
}

} // namespace vantorell
