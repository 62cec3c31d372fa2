#include "Vantorell/UI/Countdown/CountdownOverlayController.h"

#include "Vantorell/UI/Common/FloatingPanel.h"
#include "Vantorell/UI/Countdown/CountdownHUDView.h"

#include <QScreen>

#include <chrono>
#include <cmath>

namespace vantorell {

namespace {

constexpr std::uint32_t escapeKey = 0xff1b;
constexpr Millis tickInterval{50};
constexpr Millis completionDelay{90};

} // namespace

CountdownOverlayController::CountdownOverlayController(platform::GlobalInputMonitor* inputMonitor,
                                                       Scheduler& scheduler, ScreenLocator screenLocator,
                                                       WindowSystem windowSystem, QObject* parent)
    : QObject(parent), inputMonitor_(inputMonitor), scheduler_(scheduler),
      screenLocator_(screenLocator ? std::move(screenLocator) : ScreenLocator(&screenUnderPointer)),
      windowSystem_(windowSystem) {}

CountdownOverlayController::~CountdownOverlayController() {
    cancelSilently();
}

FloatingPanel* CountdownOverlayController::panel() const {
    return panel_;
}

CountdownHUDView* CountdownOverlayController::hudView() const {
    return hud_;
}

void CountdownOverlayController::start(int seconds, const QString& label, std::function<void()> onComplete,
                                       std::function<void()> onCancel) {
    cancelSilently();
    const std::uint64_t generation = ++generation_;

    const int total = std::max(seconds, 1);
    state_.setTotalSeconds(total);
    state_.setRemainingSeconds(total);
    state_.setProgress(1.0);
    state_.setLabel(label);

    QScreen* screen = screenLocator_();
    const QRect frame =
        PanelPlacement::countdown(screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800));
    auto* panel = new FloatingPanel(frame, windowSystem_);
    QPointer<CountdownOverlayController> self(this);
    auto* hud = new CountdownHUDView(state_, [self, generation] {
        if (self)
            self->cancelByUser(generation);
    });
    panel->setContent(hud);
    panel->present();
    panel_ = panel;
    hud_ = hud;

    running_ = true;
    onComplete_ = std::move(onComplete);
    onCancel_ = std::move(onCancel);
    if (inputMonitor_) {
        keyMonitor_ =
            inputMonitor_->monitorKeyPresses([self, generation](const platform::GlobalKeyPress& press) {
                if (self && press.keysym == escapeKey)
                    self->cancelByUser(generation);
            });
    }
    startTime_ = scheduler_.now();
    totalSeconds_ = total;
    timer_ = scheduler_.every(tickInterval, [self, generation] {
        if (self)
            self->tick(generation);
    });
}

void CountdownOverlayController::cancelSilently() {
    timer_.cancel();
    timer_ = {};
    completion_.cancel();
    completion_ = {};
    keyMonitor_.reset();
    if (panel_)
        panel_->dismiss();
    panel_ = nullptr;
    hud_ = nullptr;
    running_ = false;
    onComplete_ = nullptr;
    onCancel_ = nullptr;
}

void CountdownOverlayController::tick(std::uint64_t generation) {
    if (!running_ || generation != generation_)
        return;
    const std::chrono::duration<double> elapsed = scheduler_.now() - startTime_;
    const double remaining = std::max(totalSeconds_ - elapsed.count(), 0.0);
    state_.setProgress(remaining / totalSeconds_);
    state_.setRemainingSeconds(std::max(int(std::ceil(remaining)), 1));
    if (remaining > 0.0)
        return;

    std::function<void()> onComplete = std::move(onComplete_);
    cancelSilently();
    QPointer<CountdownOverlayController> self(this);
    completion_ = scheduler_.after(completionDelay, [self, generation, onComplete = std::move(onComplete)] {
        if (!self || generation != self->generation_)
            return;
        self->completion_ = {};
        if (onComplete)
            onComplete();
    });
}

void CountdownOverlayController::cancelByUser(std::uint64_t generation) {
    if (!running_ || generation != generation_)
        return;
    std::function<void()> onCancel = std::move(onCancel_);
    cancelSilently();
    if (onCancel)
        onCancel();
}

} // namespace vantorell
