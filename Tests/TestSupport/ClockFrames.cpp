#include "ClockFrames.h"

#include "MediaProbe.h"
#include "ScreenClock.h"


#include <algorithm>

namespace vantorell::testing {

namespace {

// How long a picture of the clock stays on screen without a redraw record.
constexpr qint64 kAssumedRedrawMilliseconds = 2;

// Until when the picture that shows `drawn` was on screen: until the next redraw reached it.
qint64 onScreenUntil(const std::vector<ScreenClock::Redraw>& redraws, qint64 drawn) {
    const auto next =
        std::upper_bound(redraws.begin(), redraws.end(), drawn,
                         [](qint64 value, const ScreenClock::Redraw& redraw) { return value < redraw.drawn; });
    return next == redraws.end() ? drawn + kAssumedRedrawMilliseconds : next->onScreen;
}

// When the clock first drew something other than `drawn`.
qint64 nextChange(const std::vector<ScreenClock::Redraw>& redraws, qint64 drawn) {
    const auto next =
        std::upper_bound(redraws.begin(), redraws.end(), drawn,
                         [](qint64 value, const ScreenClock::Redraw& redraw) { return value < redraw.drawn; });
    return next == redraws.end() ? drawn + kAssumedRedrawMilliseconds : next->drawn;
}

} // namespace

QRectF clockInFrames(QPoint clockPlace, const QRect& recorded, QSize frameSize) {
    const double scale = double(frameSize.width()) / recorded.width();
    return QRectF(QPointF(clockPlace - recorded.topLeft()) * scale, QSizeF(ScreenClock::size()) * scale);
}

FirstSecond readFirstSecond(const QString& movie, const QRectF& clock, qint64 origin,
                            const std::vector<ScreenClock::Redraw>& redraws) {
    FirstSecond result;
    // Only the clock is decoded into pictures: a second of full frames is large.
    const QRect cut = clock.toAlignedRect();
    const std::vector<MovieFrame> frames = movieFrames(movie, cut);
    if (frames.empty())
        return result;
    const QRectF place(clock.topLeft() - QPointF(cut.topLeft()), clock.size());
    const double start = frames.front().time;
    std::vector<std::optional<qint64>> shows;
    std::vector<qint64> stamps;
    for (const MovieFrame& frame : frames) {
        const qint64 stamp = origin + std::llround((frame.time - start) * 1000.0);
        stamps.push_back(stamp);
        shows.push_back(ScreenClock::read(frame.picture, place, stamp));
        if (frame.time - start < 1.0) {
            ++result.frames;
            if (!shows.back())
                ++result.unreadable;
        }
    }
    result.read = true;
    for (std::size_t index = 1; index < redraws.size(); ++index) {
        if (redraws[index].onScreen <= origin || redraws[index - 1].onScreen >= origin + 1000)
            continue;
        result.clockLargestPause = std::max(
            result.clockLargestPause, double(redraws[index].onScreen - redraws[index - 1].onScreen) / 1000.0);
    }
    if (shows.front()) {
        result.firstAfterOrigin = double(*shows.front() - origin) / 1000.0;
        result.firstGoneBeforeOrigin = double(origin - onScreenUntil(redraws, *shows.front())) / 1000.0;
    }
    result.largestGap = 0.0;
    result.largestMissedChange = 0.0;
    result.largestOffset = 0.0;
    result.largestMisplacement = 0.0;
    for (std::size_t index = 0; index < frames.size(); ++index) {
        if (frames[index].time - start >= 1.0)
            break;
        if (index + 1 < frames.size()) {
            const qint64 gap = stamps[index + 1] - stamps[index];
            result.largestGap = std::max(result.largestGap, double(gap) / 1000.0);
            const qint64 changed =
                shows[index] ? std::max(stamps[index], nextChange(redraws, *shows[index])) : stamps[index];
            result.largestMissedChange =
                std::max(result.largestMissedChange, double(stamps[index + 1] - changed) / 1000.0);
        }
        if (index == 0 || !shows[index])
            continue;
        const qint64 shown = *shows[index];
        const qint64 stamp = stamps[index];
        result.largestOffset = std::max(result.largestOffset, double(std::abs(shown - stamp)) / 1000.0);
        const qint64 until = onScreenUntil(redraws, shown);
        const qint64 outside = stamp < shown ? shown - stamp : std::max<qint64>(stamp - until, 0);
        if (double(outside) / 1000.0 >= result.largestMisplacement) {
            result.largestMisplacement = double(outside) / 1000.0;
            result.worstFrameTime = frames[index].time - start;
        }
    }
    return result;
}

} // namespace vantorell::testing
