#pragma once

#include "Platform/Input/PointerInput.h"

namespace vantorell::platform {

// Scrolls by amounts in points where the window system knows only wheel notches: each application
// decides how far one notch moves its content (typically three lines, 40 to 100 points). Amounts
// become whole notches at `pointsPerClick`, and what a notch does not cover is carried over to the
// next amount in the same direction, so that many small amounts add up to the right number.
class SyntheticScroller {
public:
    // Chosen so that a step of 0.55 of a region's height moves the content of common programs
    // (terminals, Qt and GTK text views, whose notches reach about 100 points in tall views) by
    // less than two thirds of the region, leaving a third or more for measuring the real shift.
    static constexpr double defaultPointsPerClick = 90.0;

    explicit SyntheticScroller(PointerInput& input, double pointsPerClick = defaultPointsPerClick);

    double pointsPerClick() const { return pointsPerClick_; }

    // Starts a step of one or more amounts at `position` (device pixels of the desktop).
    void beginStep(const QPoint& position);
    // Turns the wheel for `amount` points at the step's position: negative moves the content down,
    // positive up. Returns the notches sent, signed like the wheel (positive = down).
    int scroll(int amount);
    // Ends the step. A step whose amounts added up to no notch sends one, so that every step moves
    // the content; the carried remainder then starts afresh.
    void endStep();

private:
    PointerInput& input_;
    double pointsPerClick_;
    QPoint position_;
    // Points not yet turned into notches, signed like the wheel.
    double remainder_ = 0.0;
    int stepDirection_ = 0;
    int stepClicks_ = 0;
};

} // namespace vantorell::platform
