#pragma once

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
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

// Whether the pixel under `point` (in points; the image's scale applied) is `expected`, give or take
// `tolerance` per channel.
inline ::testing::AssertionResult colourNear(const QImage& image, const QPointF& point,
                                             const QColor& expected, int tolerance = 2) {
    const QPoint pixel(int(point.x() * image.devicePixelRatio()), int(point.y() * image.devicePixelRatio()));
    if (!image.rect().contains(pixel))
        return ::testing::AssertionFailure() << "outside the image";
    const QColor actual = image.pixelColor(pixel);
    const auto near = [&](int a, int b) { return std::abs(a - b) <= tolerance; };
    if (near(actual.red(), expected.red()) && near(actual.green(), expected.green()) &&
        near(actual.blue(), expected.blue()) && near(actual.alpha(), expected.alpha()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.name(QColor::HexArgb).toStdString() << " instead of "
                                         << expected.name(QColor::HexArgb).toStdString();
}

} // namespace vantorell::testing
