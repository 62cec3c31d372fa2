#pragma once

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

namespace vantorell::testing {

namespace detail {
template <typename T>
QCoro::Task<> awaitInto(QCoro::Task<T> task, std::optional<T>& result, std::exception_ptr& error,
                        bool& done) {
    try {
        result = co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
}
} // namespace detail

// Runs `task` to its end on this thread's event loop and returns its result or rethrows its
// exception (QCoro's own waitFor loses exceptions).
template <typename T> T runTask(QCoro::Task<T> task) {
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = detail::awaitInto(std::move(task), result, error, done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

} // namespace vantorell::testing
