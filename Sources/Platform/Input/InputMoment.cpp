#include "Platform/Input/InputMoment.h"

namespace vantorell::platform {

std::optional<MediaTime> inputMoment(std::uint32_t eventTime, MediaTime now) {
    const std::uint32_t age = std::uint32_t(now / 1000) - eventTime;
    if (eventTime == 0 || age > longestInputWaitMilliseconds)
        return std::nullopt;
    return now - MediaTime(age) * 1000;
}

} // namespace vantorell::platform
