#include "Platform/Input/SyntheticScroller.h"

#include <cmath>

namespace vantorell::platform {

SyntheticScroller::SyntheticScroller(PointerInput& input, double pointsPerClick)
    : input_(input), pointsPerClick_(pointsPerClick > 0.0 ? pointsPerClick : defaultPointsPerClick) {}

void SyntheticScroller::beginStep(const QPoint& position) {
    position_ = position;
    stepDirection_ = 0;
    stepClicks_ = 0;
}

int SyntheticScroller::scroll(int amount) {
    if (amount == 0)
        return 0;
    // A negative amount reveals what is below, which the wheel calls down.
    const double wheel = -double(amount);
    const int direction = wheel > 0 ? 1 : -1;
    if (remainder_ != 0.0 && (remainder_ > 0) != (direction > 0))
        remainder_ = 0.0;
    stepDirection_ = direction;
    remainder_ += wheel;
    const int clicks = int(std::trunc(remainder_ / pointsPerClick_));
    remainder_ -= clicks * pointsPerClick_;
    if (clicks != 0) {
        input_.scrollWheel(position_, clicks);
        stepClicks_ += clicks;
    }
    return clicks;
}

void SyntheticScroller::endStep() {
    if (stepClicks_ == 0 && stepDirection_ != 0) {
        input_.scrollWheel(position_, stepDirection_);
        remainder_ = 0.0;
    }
    stepDirection_ = 0;
    stepClicks_ = 0;
}

} // namespace vantorell::platform
