#include "Platform/StandbyThread.h"

#include <utility>

namespace vantorell::platform {

StandbyThread::StandbyThread() : thread_([this] { serve(); }) {}

StandbyThread::~StandbyThread() {
    {
        std::lock_guard guard(lock_);
        ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void StandbyThread::run(std::function<void()> job) {
    {
        std::lock_guard guard(lock_);
        job_ = std::move(job);
        busy_ = true;
    }
    changed_.notify_all();
}

void StandbyThread::wait() {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return !busy_; });
}

void StandbyThread::serve() {
    std::unique_lock guard(lock_);
    for (;;) {
        // A job handed over is run even when the end comes with it: its owner waits for it.
        changed_.wait(guard, [this] { return busy_ || ending_; });
        if (!busy_)
            return;
        std::function<void()> job = std::move(job_);
        job_ = nullptr;
        guard.unlock();
        job();
        // What the job holds goes before its owner learns it has ended.
        job = nullptr;
        guard.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

} // namespace vantorell::platform
