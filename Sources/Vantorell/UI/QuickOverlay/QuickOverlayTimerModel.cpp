#include "Vantorell/UI/QuickOverlay/QuickOverlayTimerModel.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace vantorell {

QuickOverlayTimerModel::QuickOverlayTimerModel(Scheduler& scheduler, QObject* parent)
    : QObject(parent), scheduler_(scheduler) {}

QuickOverlayTimerModel::~QuickOverlayTimerModel() {
    timer_.cancel();
}

void QuickOverlayTimerModel::configure(bool enabled, double duration, std::function<void()> onExpire) {
    stop();
    if (isAutoDismissEnabled_ != enabled) {
        isAutoDismissEnabled_ = enabled;
        emit isAutoDismissEnabledChanged(enabled);
    }
    totalDuration_ = duration;
    remaining_ = duration;
    setProgress(1.0);
    isHovered_ = false;
    isDragging_ = false;
    onExpire_ = std::move(onExpire);
    if (enabled) {
        timer_ = scheduler_.every(tickInterval, [self = QPointer(this)] {
            if (self)
                self->tick();
        });
    }
}

void QuickOverlayTimerModel::stop() {
    timer_.cancel();
    timer_ = {};
    onExpire_ = nullptr;
}

void QuickOverlayTimerModel::tick() {
    if (isHovered_ || isDragging_)
        return;
    // Repeated subtraction, not ticks × 0.05: the rounding it leaves decides on which tick the
    // delay ends (the 61st for 3 s).
    remaining_ -= tickSeconds;
    const double fraction = remaining_ / totalDuration_;
    // An endless delay leaves infinity over infinity: nothing of it is used up.
    setProgress(std::isnan(fraction) ? 1.0 : std::max(fraction, 0.0));
    if (remaining_ <= 0.0) {
        auto expire = std::move(onExpire_);
        stop();
        if (expire)
            expire();
    }
}

void QuickOverlayTimerModel::setProgress(double progress) {
    if (progress_ == progress)
        return;
    progress_ = progress;
    emit progressChanged(progress);
}

} // namespace vantorell
