#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <initializer_list>

namespace vantorell::testing {

// Mouse input as the window system delivers it to a widget, in the widget's own points; positions
// may be fractional, which the QTest helpers cannot express.
inline void sendMouse(QWidget* widget, QEvent::Type type, const QPointF& local, Qt::MouseButton button,
                      Qt::MouseButtons buttons) {
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Presses at `from`, moves through `via` and releases at `to`, all on `widget`.
inline void drag(QWidget* widget, const QPointF& from, const QPointF& to,
                 std::initializer_list<QPointF> via = {}) {
    sendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (const QPointF& point : via)
        sendMouse(widget, QEvent::MouseMove, point, Qt::NoButton, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

inline void click(QWidget* widget, const QPointF& at) {
    sendMouse(widget, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

} // namespace vantorell::testing
