#include "VantorellCore/Support/Rounding.h"

#include <cmath>
#include <limits>

namespace vantorell {

namespace {

// The largest doubles that still convert into the 64-bit range without overflow.
constexpr double kInt64Lower = -9223372036854775808.0;
constexpr double kInt64UpperExclusive = 9223372036854775808.0;

std::optional<std::int64_t> toInt64(double whole) {
    if (!std::isfinite(whole) || whole < kInt64Lower || whole >= kInt64UpperExclusive)
        return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

int clampToInt(double value, int minimum, int maximum, int fallback) {
    if (std::isnan(value))
        return fallback;
    if (value <= minimum)
        return minimum;
    if (value >= maximum)
        return maximum;
    return static_cast<int>(value);
}

} // namespace

std::optional<std::int64_t> roundedHalfAwayFromZero(double value) {
    return toInt64(std::round(value));
}

int roundedToInt(double value, int minimum, int maximum, int fallback) {
    return clampToInt(std::round(value), minimum, maximum, fallback);
}

std::optional<std::int64_t> truncatedToInt64(double value) {
    return toInt64(std::trunc(value));
}

int flooredToInt(double value, int minimum, int maximum, int fallback) {
    return clampToInt(std::floor(value), minimum, maximum, fallback);
}

int madeEven(int value) {
    const int even = value - (value % 2);
    return even < 2 ? 2 : even;
}

} // namespace vantorell
