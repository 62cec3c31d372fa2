#pragma once

// Qt first: moc fails on <coroutine> (pulled in by the scheduler) unless Qt's headers came before.
#include <QObject>

#include "VantorellCore/Support/Scheduler.h"

#include <functional>

namespace vantorell {

// The card's auto-dismiss countdown. It counts ticks of 0.05 s rather than measuring time, and a
// tick counts only while the pointer is off the card and no drag from it is in flight, so the
// countdown pauses there and goes on from where it stood.
class QuickOverlayTimerModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool isAutoDismissEnabled READ isAutoDismissEnabled NOTIFY isAutoDismissEnabledChanged)

public:
    static constexpr Millis tickInterval{50};
    static constexpr double tickSeconds = 0.05;

    explicit QuickOverlayTimerModel(Scheduler& scheduler, QObject* parent = nullptr);
    ~QuickOverlayTimerModel() override;

    // Fraction of the delay still left, from 1 down to 0.
    double progress() const { return progress_; }
    bool isAutoDismissEnabled() const { return isAutoDismissEnabled_; }
    bool isHovered() const { return isHovered_; }
    bool isDragging() const { return isDragging_; }
    double totalDuration() const { return totalDuration_; }
    double remaining() const { return remaining_; }
    bool isCounting() const { return timer_.isActive(); }

    // Written by the card; either one holds the countdown.
    void setHovered(bool hovered) { isHovered_ = hovered; }
    void setDragging(bool dragging) { isDragging_ = dragging; }

    // Starts afresh for a new card: full delay, both flags cleared, the old expiry callback
    // dropped; the countdown runs only when `enabled`.
    void configure(bool enabled, double duration, std::function<void()> onExpire);
    // Stops counting and forgets the expiry callback; progress and flags stay as they are.
    void stop();
    // One step of the countdown, as the timer makes it.
    void tick();

signals:
    void progressChanged(double progress);
    void isAutoDismissEnabledChanged(bool enabled);

private:
    void setProgress(double progress);

    Scheduler& scheduler_;
    ScheduledWork timer_;
    double progress_ = 1.0;
    bool isAutoDismissEnabled_ = true;
    bool isHovered_ = false;
    bool isDragging_ = false;
    double totalDuration_ = 10.0;
    double remaining_ = 10.0;
    std::function<void()> onExpire_;
};

} // namespace vantorell
