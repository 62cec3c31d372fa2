#include "Vantorell/UI/Common/PanelPlacement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace vantorell {

namespace PanelPlacement {

namespace {

// Midpoints of odd sizes fall on half pixels; work in doubles and round once at the end.
QRect frameAt(double left, double top, int width, int height) {
    return QRect(int(std::lround(left)), int(std::lround(top)), width, height);
}

double midX(const QRect& r) {
    return r.x() + r.width() / 2.0;
}
double midY(const QRect& r) {
    return r.y() + r.height() / 2.0;
}
// QRect::bottom() is one less than the edge.
double bottomEdge(const QRect& r) {
    return double(r.y()) + r.height();
}

} // namespace

QRect toast(const QRect& visible) {
    return toastOfWidth(visible, 340);
}

QRect toastOfWidth(const QRect& visible, int width) {
    width = std::max(width, 340);
    return frameAt(midX(visible) - width / 2.0, visible.y() + 24.0, width, 74);
}

QRect countdown(const QRect& visible) {
    return frameAt(midX(visible) - 120.0, midY(visible) - 88.0, 240, 176);
}

QRect quickOverlayCard(const QRect& visible) {
    return frameAt(visible.x() + 20.0, bottomEdge(visible) - 20.0 - 256.0, 356, 256);
}

QRect recordingPill(const QRect& visible) {
    return frameAt(midX(visible) - 122.0, visible.y() + 14.0, 244, 42);
}

QRect scrollingPill(const QRect& visible) {
    return frameAt(midX(visible) - 158.0, visible.y() + 16.0, 316, 48);
}

QRect keystrokeCapsule(const QRect& recordedVisible) {
    return frameAt(midX(recordedVisible) - 140.0, bottomEdge(recordedVisible) - 42.0 - 64.0, 280, 64);
}

QRect clickRipple(const QPoint& click) {
    return QRect(click.x() - 34, click.y() - 34, 68, 68);
}

QRect windowContent(const QRect& visible, QSize preferred, QSize minimum, int lift) {
    // Some window managers put the frame around the requested content rectangle, others put the
    // frame's corner where the content was asked to go: the content keeps the frame's room on both
    // sides, so that either way the frame stays in the area.
    const QMargins& frame = windowFrameAllowance;
    const int across = frame.left() + frame.right();
    const int down = frame.top() + frame.bottom();
    const QRect room = visible.adjusted(across, frame.top(), -across, -down - quickCaptureBarBand);
    const int width = std::max(std::min(preferred.width(), room.width()), minimum.width());
    const int height = std::max(std::min(preferred.height(), room.height()), minimum.height());
    // Right and bottom limits first, then the left and top ones: a window larger than the room
    // keeps its top-left corner, and so its title bar, inside it.
    double left = std::min(midX(room) - width / 2.0, double(room.x()) + room.width() - width);
    double top = std::min(midY(room) - height / 2.0 - lift, double(room.y()) + room.height() - height);
    left = std::max(left, double(room.x()));
    top = std::max(top, double(room.y()));
    return frameAt(left, top, width, height);
}

} // namespace PanelPlacement

QScreen* screenUnderPointer() {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    return screen ? screen : QGuiApplication::primaryScreen();
}

} // namespace vantorell
