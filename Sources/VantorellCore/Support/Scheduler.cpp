#include "VantorellCore/Support/Scheduler.h"

#include <QPointer>
#include <QTimer>

#include <atomic>

namespace vantorell {

void ScheduledWork::cancel() {
    if (!state_ || state_->cancelled || state_->finished)
        return;
    state_->cancelled = true;
    if (auto onCancel = std::move(state_->onCancel))
        onCancel();
}

bool ScheduledWork::isActive() const {
    return state_ && !state_->cancelled && !state_->finished;
}

void SleepAwaiter::await_suspend(std::coroutine_handle<> handle) {
    scheduler.after(delay, [handle] { handle.resume(); });
}

namespace {

std::atomic<Scheduler*> injectedScheduler{nullptr};

ScheduledWork startTimer(Millis interval, bool repeating, std::function<void()> work) {
    auto state = std::make_shared<ScheduledWork::State>();
    auto* timer = new QTimer();
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!repeating);
    timer->setInterval(std::max<Millis>(interval, Millis(0)));
    QObject::connect(timer, &QTimer::timeout, timer, [timer, state, repeating, work = std::move(work)] {
        if (state->cancelled)
            return;
        if (!repeating) {
            state->finished = true;
            state->onCancel = nullptr;
            timer->deleteLater();
        }
        work();
    });
    state->onCancel = [guard = QPointer<QTimer>(timer)] {
        if (guard) {
            guard->stop();
            guard->deleteLater();
        }
    };
    timer->start();
    return ScheduledWork(state);
}

} // namespace

Scheduler& Scheduler::shared() {
    if (Scheduler* injected = injectedScheduler.load())
        return *injected;
    static QtScheduler qtScheduler;
    return qtScheduler;
}

void Scheduler::setShared(Scheduler* scheduler) {
    injectedScheduler.store(scheduler);
}

SteadyTime QtScheduler::now() const {
    return std::chrono::steady_clock::now();
}

ScheduledWork QtScheduler::after(Millis delay, std::function<void()> work) {
    return startTimer(delay, false, std::move(work));
}

ScheduledWork QtScheduler::every(Millis interval, std::function<void()> work) {
    return startTimer(interval, true, std::move(work));
}

} // namespace vantorell
