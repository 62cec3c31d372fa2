#pragma once

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vantorell::testing {

// Runs the event loop until `done` holds. The bound only keeps a broken test from hanging; it
// is never part of what a test asserts. False when the bound ran out first.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(30));

class ManualScheduler;

// Moves `clock` on by `step` and runs the event loop, turn after turn, until `done` holds. Work
// handed to other threads finishes in real time, so the bound is wall-clock time, never a count
// of turns: a loaded machine only makes the wait longer. False when the bound ran out first.
bool advanceUntil(ManualScheduler& clock, const std::function<bool()>& done,
                  std::chrono::milliseconds step = std::chrono::milliseconds(10),
                  std::chrono::milliseconds bound = std::chrono::seconds(60));

// What a task ended with, filled in as it ends.
template <typename T> struct TaskOutcome {
    bool finished = false;
    std::optional<T> value;
    std::exception_ptr error;

    // The value, or the task's exception rethrown; a task still running is an error too.
    T get() const {
        if (error)
            std::rethrow_exception(error);
        if (!value)
            throw std::runtime_error("the task has not finished");
        return *value;
    }

    // The task's error when it is of type E.
    template <typename E> std::optional<E> errorAs() const {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E& e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }
};

namespace detail {
template <typename T>
QCoro::Task<> collectOutcome(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome) {
    try {
        outcome->value = co_await task;
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->finished = true;
}
} // namespace detail

// Lets `task` run on and records how it ends; the outcome stays valid even if the test gives up.
template <typename T> std::shared_ptr<TaskOutcome<T>> watchTask(QCoro::Task<T> task) {
    auto outcome = std::make_shared<TaskOutcome<T>>();
    [[maybe_unused]] auto collecting = detail::collectOutcome(std::move(task), outcome);
    return outcome;
}

// `task` as a task that gives true when it ends, for runTask to hold the outcome of a Task<>.
inline QCoro::Task<bool> finished(QCoro::Task<> task) {
    co_await std::move(task);
    co_return true;
}

// Runs the event loop until `task` ends and returns its outcome. A task may hand heavy work to
// other threads (encoding a recording), which a busy machine slows many times over: the bound
// only keeps a task that never ends from hanging the test.
template <typename T> std::shared_ptr<TaskOutcome<T>> runTask(QCoro::Task<T> task) {
    auto outcome = watchTask(std::move(task));
    waitUntil([&] { return outcome->finished; }, std::chrono::minutes(3));
    return outcome;
}

} // namespace vantorell::testing
