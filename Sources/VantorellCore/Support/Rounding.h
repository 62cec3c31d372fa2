#pragma once

#include <cstdint>
#include <optional>

namespace vantorell {

// Rounds to the nearest integer with halves away from zero (2.5 -> 3, -2.5 -> -3). Gives none
// for NaN, infinities and values outside the 64-bit range, so callers decide what such input
// means instead of meeting undefined behaviour.
std::optional<std::int64_t> roundedHalfAwayFromZero(double value);

// The same rounding clamped into [minimum, maximum]; NaN gives `fallback`, infinities clamp.
int roundedToInt(double value, int minimum, int maximum, int fallback);

// Truncates toward zero into a 64-bit integer; none for NaN, infinities and out-of-range values.
std::optional<std::int64_t> truncatedToInt64(double value);

// Floors into an int clamped to [minimum, maximum]; NaN gives `fallback`.
int flooredToInt(double value, int minimum, int maximum, int fallback);

// Video encoders want even sides: drops an odd value by one, never below 2.
int madeEven(int value);

} // namespace vantorell
