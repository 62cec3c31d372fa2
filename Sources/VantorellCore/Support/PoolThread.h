#pragma once

#include <QFuture>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTask>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <variant>

namespace vantorell::PoolThread {

// What work on the pool gave back: its value, or what it threw. Exceptions cannot cross the pool
// on their own, so they travel back as a value.
template <typename T> using Outcome = std::variant<T, std::exception_ptr>;

// Starts `work` on the global pool, for a coroutine to await. Await a named future: temporaries
// inside a co_await expression are destroyed twice by some compilers.
template <typename Work> auto start(Work work) -> QFuture<Outcome<std::invoke_result_t<Work&>>> {
    using Value = std::invoke_result_t<Work&>;
    return QtConcurrent::run([work = std::move(work)]() mutable -> Outcome<Value> {
        try {
            return work();
        } catch (...) {
            return std::current_exception();
        }
    });
}

// The value of an outcome, or its exception thrown again.
template <typename T> T valueOf(Outcome<T> outcome) {
    if (auto* failure = std::get_if<std::exception_ptr>(&outcome))
        std::rethrow_exception(*failure);
    return std::move(std::get<T>(outcome));
}

// The value of work started on the pool, or its exception thrown again, once it is done.
template <typename T> QCoro::Task<T> outcomeOf(QFuture<Outcome<T>> running) {
    co_return valueOf(co_await running);
}

// Runs `work` on the global pool for a coroutine, which resumes on its own thread with what `work`
// returned or has what it threw thrown again. The task starts at once; keep it in a variable and
// await that (see start()). Not a coroutine itself: a coroutine's frame holding a lambda's type
// trips GCC's -Wsubobject-linkage in unity batches.
template <typename Work> QCoro::Task<std::invoke_result_t<Work&>> task(Work work) {
    return outcomeOf(start(std::move(work)));
}

// Runs `work` on a free thread of the global pool and waits for it, or on the calling thread when
// that is a pool thread already or no pool thread is free. What `work` throws reaches the caller.
//
// Qt's raster engine hands every batch of more than about a hundred spans to that pool in pieces
// and waits for them, unless the painting thread is one of the pool's own. Stroking a mark is a
// few thousand short spans, for which the hand-overs cost several times the painting; from a pool
// thread the same spans are painted in line, to the same pixels.
template <class Work> void run(Work& work) {
    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool->contains(QThread::currentThread())) {
        work();
        return;
    }
    // The pool thread may still be inside `release` when the caller wakes and returns, so the
    // semaphore lives as long as the task does.
    const auto done = std::make_shared<QSemaphore>();
    std::exception_ptr failure;
    const bool started = pool->tryStart([&work, &failure, done] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        done->release();
    });
    if (!started) {
        work();
        return;
    }
    done->acquire();
    if (failure)
        std::rethrow_exception(failure);
}

// Runs `work` for every index below `count`, on this thread and on as many idle threads of the
// global pool as will help; returns once every index is done. The first exception thrown stops
// further indices from starting and is rethrown here.
template <typename Work> void forEach(qsizetype count, const Work& work) {
    std::atomic<qsizetype> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    int running = 0;
    std::exception_ptr failure;
    const auto drain = [&] {
        for (qsizetype index = next++; index < count; index = next++) {
            try {
                work(index);
            } catch (...) {
                const std::lock_guard lock(mutex);
                if (!failure) {
                    failure = std::current_exception();
                }
                next = count;
            }
        }
    };
    QThreadPool* pool = QThreadPool::globalInstance();
    for (qsizetype helper = 1; helper < count; ++helper) {
        {
            const std::lock_guard lock(mutex);
            ++running;
        }
        const bool started = pool->tryStart([&] {
            drain();
            const std::lock_guard lock(mutex);
            if (--running == 0) {
                finished.notify_all();
            }
        });
        if (!started) {
            const std::lock_guard lock(mutex);
            --running;
            break;
        }
    }
    drain();
    std::unique_lock lock(mutex);
    finished.wait(lock, [&] { return running == 0; });
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace vantorell::PoolThread
