#include "Platform/Input/SyntheticScroller.h"

#include "TestPointerInput.h"

#include <gtest/gtest.h>

namespace vantorell::platform {
namespace {

using testing::TestPointerInput;

TEST(SyntheticScrollerTest, AmountsBecomeWholeNotchesWithTheRestCarriedOver) {
    const struct {
        const char* name;
        std::vector<std::vector<int>> steps; // the amounts of each step
        std::vector<int> notchesPerAmount;
    } cases[] = {
        {"four events of -82 at 90 a notch", {{-82, -82, -82, -82}}, {0, 1, 1, 1}},
        {"the rest goes on to the next step",
         {{-30, -30, -30, -30}, {-30, -30, -30, -30}},
         {0, 0, 1, 0, 0, 1, 0, 0}},
        {"a notch and more at once", {{-200}}, {2}},
        {"upwards", {{50, 50}}, {0, -1}},
        {"a change of direction drops the rest", {{-80, 20, -80}}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestPointerInput input;
        SyntheticScroller scroller(input, 90.0);
        std::vector<int> notches;
        for (const std::vector<int>& step : c.steps) {
            scroller.beginStep(QPoint(5, 6));
            for (const int amount : step)
                notches.push_back(scroller.scroll(amount));
            if (c.steps.size() == 1)
                continue; // one open step: no owed notch
            scroller.endStep();
        }
        EXPECT_EQ(notches, c.notchesPerAmount);
    }
}

TEST(SyntheticScrollerTest, EveryStepMovesTheContentAtLeastOneNotch) {
    TestPointerInput input;
    SyntheticScroller scroller(input, 90.0);
    for (int step = 0; step < 3; ++step) {
        scroller.beginStep(QPoint(40, 50));
        for (int event = 0; event < 4; ++event)
            scroller.scroll(-5);
        scroller.endStep();
    }
    ASSERT_EQ(input.turns.size(), 3u);
    for (const TestPointerInput::WheelTurn& turn : input.turns) {
        EXPECT_EQ(turn.clicks, 1);
        EXPECT_EQ(turn.position, QPoint(40, 50));
    }
}

} // namespace
} // namespace vantorell::platform
