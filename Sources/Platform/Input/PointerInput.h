#pragma once

#include <QPoint>

namespace vantorell::platform {

// Synthetic pointer input, as if from the user's own mouse: moving the pointer and turning the
// wheel over another application. Positions are device pixels of the whole desktop, origin at its
// top left. Used from one thread.
class PointerInput {
public:
    virtual ~PointerInput() = default;

    // Moves the pointer to `position`.
    virtual void warpPointer(const QPoint& position) = 0;
    // Turns the wheel by `clicks` notches over whatever lies at `position`: positive moves the
    // content down (the page reveals what is below), negative up. The pointer is left where it
    // was, so that the user's own pointer does not end up somewhere else.
    virtual void scrollWheel(const QPoint& position, int clicks) = 0;
};

// Stands in where no window system can be reached: does nothing.
class NullPointerInput final : public PointerInput {
public:
    void warpPointer(const QPoint&) override {}
    void scrollWheel(const QPoint&, int) override {}
};

} // namespace vantorell::platform
