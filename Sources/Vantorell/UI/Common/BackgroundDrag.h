#pragma once

#include <QObject>
#include <QPoint>

#include <optional>

class QWidget;

namespace vantorell {

// Lets the user move a panel by dragging its background: presses that reach the background (its
// buttons keep their own) start a move by the window manager where it can, and without one (or
// offscreen) the window is moved by hand.
class BackgroundDrag : public QObject {
    Q_OBJECT
public:
    // Makes `background`'s top-level window movable by `background`; owned by it.
    static void enable(QWidget* background);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit BackgroundDrag(QWidget* background);

    QWidget* background_;
    // Where a drag started, relative to the window, while the window is moved by hand.
    std::optional<QPoint> offset_;
};

} // namespace vantorell
