#include "VantorellCore/Support/PoolThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

namespace vantorell {
namespace {

bool onPool() {
    return QThreadPool::globalInstance()->contains(QThread::currentThread());
}

// Where the work ran, and whether what it threw reached the caller.
struct Outcome {
    QThread* thread = nullptr;
    bool onPool = false;
    bool threwThrough = false;
};

Outcome runFrom(bool throwing) {
    Outcome outcome;
    auto work = [&] {
        outcome.thread = QThread::currentThread();
        outcome.onPool = onPool();
        if (throwing)
            throw std::runtime_error("failed");
    };
    try {
        PoolThread::run(work);
    } catch (const std::runtime_error&) {
        outcome.threwThrough = true;
    }
    return outcome;
}

// Holds every thread of the global pool until it is let go.
class FullPool {
public:
    FullPool() : count_(QThreadPool::globalInstance()->maxThreadCount()) {
        for (int i = 0; i < count_; ++i) {
            QThreadPool::globalInstance()->start([this] {
                started_.release();
                release_.acquire();
            });
        }
        started_.acquire(count_);
    }
    ~FullPool() {
        release_.release(count_);
        QThreadPool::globalInstance()->waitForDone();
    }

private:
    int count_;
    QSemaphore started_;
    QSemaphore release_;
};

TEST(PoolThreadTest, WorkRunsOnAFreePoolThreadOrInLineAndWhatItThrowsReachesTheCaller) {
    for (const bool throwing : {false, true}) {
        SCOPED_TRACE(throwing ? "throwing" : "returning");

        const Outcome fromHere = runFrom(throwing);
        EXPECT_TRUE(fromHere.onPool);
        EXPECT_NE(fromHere.thread, QThread::currentThread());
        EXPECT_EQ(fromHere.threwThrough, throwing);

        // Started on the pool itself: waiting on a future could run the task here instead.
        QThread* poolThread = nullptr;
        Outcome fromPool;
        QSemaphore ran;
        QThreadPool::globalInstance()->start([&] {
            poolThread = QThread::currentThread();
            fromPool = runFrom(throwing);
            ran.release();
        });
        ran.acquire();
        EXPECT_NE(poolThread, QThread::currentThread());
        EXPECT_EQ(fromPool.thread, poolThread);
        EXPECT_EQ(fromPool.threwThrough, throwing);

        const FullPool full;
        const Outcome whenFull = runFrom(throwing);
        EXPECT_EQ(whenFull.thread, QThread::currentThread());
        EXPECT_FALSE(whenFull.onPool);
        EXPECT_EQ(whenFull.threwThrough, throwing);
    }
}

TEST(PoolThreadTest, ForEachDoesEveryIndexOnceAndStopsAtTheFirstFailure) {
    for (const qsizetype count : {qsizetype(0), qsizetype(1), qsizetype(3), qsizetype(200)}) {
        SCOPED_TRACE(count);
        std::vector<std::atomic<int>> done(static_cast<size_t>(count));
        std::mutex mutex;
        std::set<QThread*> threads;
        PoolThread::forEach(count, [&](qsizetype index) {
            ++done[size_t(index)];
            QThread::usleep(200);
            const std::lock_guard lock(mutex);
            threads.insert(QThread::currentThread());
        });
        for (const std::atomic<int>& times : done)
            EXPECT_EQ(times.load(), 1);
        // Long enough work for a started helper to take some of it.
        if (count == 200 && QThreadPool::globalInstance()->maxThreadCount() > 1) {
            EXPECT_GT(threads.size(), size_t(1)) << "no pool thread helped";
        }
    }

    std::atomic<int> started{0};
    EXPECT_THROW(PoolThread::forEach(1000,
                                     [&](qsizetype index) {
                                         ++started;
                                         if (index == 0)
                                             throw std::runtime_error("failed");
                                         QThread::usleep(100);
                                     }),
                 std::runtime_error);
    EXPECT_LT(started.load(), 1000) << "indices went on after the failure";
}

} // namespace
} // namespace vantorell
