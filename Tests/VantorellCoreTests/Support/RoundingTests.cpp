#include "VantorellCore/Support/Rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantorell {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(RoundingTest, HalvesGoAwayFromZeroAndNonFiniteGivesNone) {
    struct Case {
        double value;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {67.5, 68},
        {-67.5, -68},
        {0.49999999999999994, 0},
        {2.4999, 2},
        {-0.5, -1},
        {0.0, 0},
        {9.2e18, 9200000000000000000LL},
        {9.3e18, std::nullopt},
        {-9.3e18, std::nullopt},
        {kNaN, std::nullopt},
        {kInf, std::nullopt},
        {-kInf, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(roundedHalfAwayFromZero(c.value), c.expected);
    }
}

TEST(RoundingTest, ClampedIntegerForms) {
    EXPECT_EQ(roundedToInt(618.75, 1, 10000, 1), 619);
    EXPECT_EQ(roundedToInt(1e300, 1, 10000, 1), 10000);
    EXPECT_EQ(roundedToInt(-kInf, 1, 10000, 7), 1);
    EXPECT_EQ(roundedToInt(kNaN, 1, 10000, 7), 7);
    EXPECT_EQ(flooredToInt(20.6, 0, 100, 0), 20);
    EXPECT_EQ(flooredToInt(-0.2, -100, 100, 0), -1);
    EXPECT_EQ(flooredToInt(kNaN, 0, 100, 3), 3);
    EXPECT_EQ(truncatedToInt64(59.9), 59);
    EXPECT_EQ(truncatedToInt64(-59.9), -59);
    EXPECT_EQ(truncatedToInt64(kInf), std::nullopt);
}

TEST(RoundingTest, MadeEvenDropsOddValuesButNeverBelowTwo) {
    EXPECT_EQ(madeEven(619), 618);
    EXPECT_EQ(madeEven(1100), 1100);
    EXPECT_EQ(madeEven(1), 2);
    EXPECT_EQ(madeEven(0), 2);
}

} // namespace
} // namespace vantorell
