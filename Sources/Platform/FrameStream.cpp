#include "Platform/FrameStream.h"

#include <chrono>

namespace vantorell::platform {

MediaTime steadyClockMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace vantorell::platform
