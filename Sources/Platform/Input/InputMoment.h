#pragma once

#include "Platform/Media/MediaSample.h"

#include <cstdint>
#include <optional>

namespace vantorell::platform {

// The longest an input event is believed to have waited for its handling; an older stamp is taken
// for one of another clock.
inline constexpr std::uint32_t longestInputWaitMilliseconds = 10'000;

// When an input event stamped `eventTime` happened, on the capture clock, seen at `now` (a moment
// of that clock). A local X server stamps its events with the monotonic clock's milliseconds, cut
// to 32 bits; a stamp of 0, from the future or from longer ago than anyone waits (another clock: a
// remote server, a made-up event) tells nothing.
std::optional<MediaTime> inputMoment(std::uint32_t eventTime, MediaTime now);

} // namespace vantorell::platform
