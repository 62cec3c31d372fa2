// When input events happened, from the stamps a local X server gives them.
#include "Platform/Input/InputMoment.h"

#include <gtest/gtest.h>

namespace vantorell::platform {
namespace {

TEST(InputMomentTest, BelievesOnlyStampsOfTheLastTenSeconds) {
    struct Case {
        const char* name;
        std::uint32_t stamp;
        MediaTime now;
        std::optional<MediaTime> moment;
    };
    constexpr MediaTime wrapped = (MediaTime(1) << 32) * 1000;
    const Case cases[] = {
        {"a press 250 ms ago", 1'000'000, 1'000'250'400, 1'000'000'400},
        {"ten seconds ago", 1'000'000, 1'010'000'000, 1'000'000'000},
        {"just over ten seconds", 1'000'000, 1'010'001'000, std::nullopt},
        {"a stamp from the future", 1'000'500, 1'000'000'000, std::nullopt},
        {"no stamp", 0, 1'000'000'000, std::nullopt},
        {"across the 32-bit wrap", 0xfffffff6u, wrapped + 5'000, wrapped - 10'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inputMoment(c.stamp, c.now), c.moment);
    }
}

} // namespace
} // namespace vantorell::platform
