#pragma once

#include "ScreenClock.h"

#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

#include <cmath>
#include <optional>
#include <vector>

namespace vantorell::testing {

// Where a clock drawn at `clockPlace` on screen lies in the pictures of a movie of `recorded` (in
// screen pixels) whose frames are `frameSize`.
QRectF clockInFrames(QPoint clockPlace, const QRect& recorded, QSize frameSize);

// The first second of a movie held frame by frame against the clock it shows. A frame's stamp is
// the moment its time in the file stands for: `origin` (the press, in milliseconds of the
// monotonic clock) plus its time after the movie's first frame. With the clock's redraw record, a
// picture is held against the whole time it was on screen, and the clock's own pauses are not
// counted against the recording; without it, the clock is taken to have redrawn every 2 ms.
struct FirstSecond {
    bool read = false;
    // Frames that begin within the first second, and of them those whose clock does not read.
    int frames = 0;
    int unreadable = 0;
    // The first frame's clock after `origin`, in seconds: how late its picture was taken at least.
    double firstAfterOrigin = NAN;
    // How long before `origin` the first frame's picture had left the screen (negative: it was
    // still there after).
    double firstGoneBeforeOrigin = NAN;
    // The largest gap between the times of consecutive frames, the first of them within the first
    // second, in seconds.
    double largestGap = NAN;
    // The same, counted only from the clock's first change after what the earlier frame shows: how
    // long the screen showed something new that no frame took.
    double largestMissedChange = NAN;
    // Over the frames after the first: the largest |clock shown - stamp|, and the largest distance
    // of a stamp from the time the picture shown was on screen, in seconds.
    double largestOffset = NAN;
    double largestMisplacement = NAN;
    // The time in the file of the frame with the largest misplacement.
    double worstFrameTime = NAN;
    // The longest the clock window went without a redraw reaching the screen in the first second
    // (it redraws every 2 ms): how long the machine kept a program like the recorder waiting then.
    // 0 without a redraw record.
    double clockLargestPause = 0.0;
};

FirstSecond readFirstSecond(const QString& movie, const QRectF& clock, qint64 origin,
                            const std::vector<ScreenClock::Redraw>& redraws = {});

} // namespace vantorell::testing
