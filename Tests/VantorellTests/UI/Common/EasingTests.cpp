#include "Vantorell/UI/Common/Easing.h"

#include <gtest/gtest.h>

namespace vantorell {
namespace {

TEST(EasingTest, CurvesRunFromStartToEndWithTheirOwnAcceleration) {
    for (const QEasingCurve& curve : {Easing::easeInOut(), Easing::easeOut(), Easing::easeIn()}) {
        EXPECT_NEAR(curve.valueForProgress(0.0), 0.0, 1e-6);
        EXPECT_NEAR(curve.valueForProgress(1.0), 1.0, 1e-6);
    }
    EXPECT_NEAR(Easing::easeInOut().valueForProgress(0.5), 0.5, 1e-3);
    EXPECT_LT(Easing::easeInOut().valueForProgress(0.25), 0.25);
    EXPECT_GT(Easing::easeOut().valueForProgress(0.25), 0.25);
    EXPECT_LT(Easing::easeIn().valueForProgress(0.25), 0.25);
}

} // namespace
} // namespace vantorell
