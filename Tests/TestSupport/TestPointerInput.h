#pragma once

#include "Platform/Input/PointerInput.h"

#include <functional>
#include <vector>

namespace vantorell::testing {

// Pointer input that only records: every warp, and every wheel turn with its position.
class TestPointerInput final : public platform::PointerInput {
public:
    struct WheelTurn {
        QPoint position;
        int clicks = 0;
    };

    void warpPointer(const QPoint& position) override {
        warps.push_back(position);
        if (onWarp)
            onWarp(position);
    }
    void scrollWheel(const QPoint& position, int clicks) override {
        turns.push_back(WheelTurn{position, clicks});
        if (onWheel)
            onWheel(clicks);
    }

    int totalClicks() const {
        int total = 0;
        for (const WheelTurn& turn : turns)
            total += turn.clicks;
        return total;
    }

    std::vector<QPoint> warps;
    std::vector<WheelTurn> turns;
    std::function<void(const QPoint&)> onWarp;
    std::function<void(int clicks)> onWheel;
};

} // namespace vantorell::testing
