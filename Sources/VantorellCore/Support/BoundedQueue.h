#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace vantorell {

// Hands items from a thread that must never wait to one that works through them. A full queue
// refuses the item instead of blocking its producer.
template <typename T> class BoundedQueue {
public:
    explicit BoundedQueue(std::size_t capacity) : capacity_(capacity) {}

    // False when the queue is full or closed; the item is then not taken.
    bool tryPush(T&& item) {
        {
            std::lock_guard lock(mutex_);
            if (closed_ || items_.size() >= capacity_)
                return false;
            items_.push_back(std::move(item));
        }
        ready_.notify_one();
        return true;
    }

    bool isFull() const {
        std::lock_guard lock(mutex_);
        return closed_ || items_.size() >= capacity_;
    }

    // Waits for the next item; none once the queue is closed and empty.
    std::optional<T> pop() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return closed_ || !items_.empty(); });
        if (items_.empty())
            return std::nullopt;
        T item = std::move(items_.front());
        items_.pop_front();
        return item;
    }

    // Takes no more items; those already queued are still handed out unless `dropQueued`.
    void close(bool dropQueued) {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            if (dropQueued)
                items_.clear();
        }
        ready_.notify_all();
    }

private:
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<T> items_;
    bool closed_ = false;
};

} // namespace vantorell
