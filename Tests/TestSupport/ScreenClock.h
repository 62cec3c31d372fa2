#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

namespace vantorell::testing {

// A clock a test draws on screen and reads back from a recording's pictures: the milliseconds of
// the monotonic clock (the one the application stamps its frames and input moments with) as a bar
// code of large black and white cells, which survives H.264 and a GIF's palette. Its low 24 bits
// are drawn twice, the second row inverted: a picture torn between two times does not read.
namespace ScreenClock {

constexpr int bits = 24;
constexpr int cellWidth = 20;
constexpr int rowHeight = 30;

// The drawn clock's size in pixels.
inline QSize size() {
    return QSize(bits * cellWidth, 2 * rowHeight);
}

// Milliseconds of the monotonic clock now.
qint64 now();

// Paints `milliseconds` over the clock's size from the painter's origin.
void paint(QPainter& painter, qint64 milliseconds);

// The milliseconds the clock shows where it lies in `picture` (`place`, scaled as the picture
// is), nearest `near`; none when it does not read.
std::optional<qint64> read(const QImage& picture, const QRectF& place, qint64 near);

// One redraw of a clock window, in milliseconds of the monotonic clock: the reading it drew, and
// when that reading had left for the server (from then on a grab shows it).
struct Redraw {
    qint64 drawn = 0;
    qint64 onScreen = 0;
};

// The redraw log a clock window kept (vantorell-clock-window's), oldest first; empty when there is
// none.
std::vector<Redraw> redraws(const QString& redrawLog);

// The latest moment a picture showing `reading` can have been taken, by the redraw log a clock
// window kept (vantorell-clock-window's): when the next reading it drew had left for the server.
// None when the log has no later redraw, the clock having been starved of them since.
std::optional<qint64> shownUntil(const QString& redrawLog, qint64 reading);

} // namespace ScreenClock

} // namespace vantorell::testing
