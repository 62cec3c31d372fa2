#pragma once

#include <QRect>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace vantorell::testing {

class X11TestInput;

// A press the test sends, with the machine's pace measured in the same moment by the test's own
// client: it reads the screen just before the press and again as soon as the press has reached the
// server. How fast the application answers the press is judged against this reference, what the
// test itself took on the same machine at the same moment, and not against a fixed time alone: a
// loaded machine slows both alike. Where a clock of the test's own (ScreenClock) is on screen, its
// readings also tell a clock window that lags (the test's failure to measure) from a late
// application.
struct PressReference {
    // The test's monotonic clock (ScreenClock::now) just before the press was sent...
    qint64 sent = 0;
    // ... and when its own read of the screen after the press came back: the application, told of
    // the press no earlier than the server had it, can have looked at the screen by then too.
    qint64 answered = 0;
    // What the clock on screen showed in the read just before the press and in the one after;
    // none without a clock, or when a read caught it between two redraws.
    std::optional<qint64> shownBefore;
    std::optional<qint64> shownAfter;
};

// Reads `clockPlace` of the screen through `input`, runs `press` (which sends its events through
// `input` and returns once the server has them), then reads it again. Without a clock (an empty
// `clockPlace`) the reads are of one pixel: the reference is then the server's answer alone.
PressReference pressWithReference(X11TestInput& input, const QRect& clockPlace,
                                  const std::function<void()>& press);

} // namespace vantorell::testing
