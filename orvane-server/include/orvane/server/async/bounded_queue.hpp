// A bounded multi-producer queue whose producers never block: `try_push`
// answers at once with pushed, full or closed. One consumer awaits entries
// with `pop` or takes a batch with `pop_many`. Closing keeps the entries
// already queued for the consumer to drain; after them `pop` gives none.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "orvane/server/async/wait_list.hpp"

namespace orvane::server::async {

enum class PushResult : std::uint8_t { pushed, full, closed };

namespace detail {

// A first-in first-out ring that keeps its slots: a queue pushed and drained
// all the time allocates only while it grows past its largest depth so far.
// A deque frees and allocates a block every few entries instead. A ring
// grown past `kKeptSlots` lets all its slots go once drained, so a burst
// does not hold its memory for good.
template <class T>
class Ring {
public:
    static constexpr std::size_t kKeptSlots = 64;

    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    T& front() { return slots_[head_]; }

    void push_back(T&& value) {
        if (size_ == slots_.size()) grow();
        std::size_t at = head_ + size_;
        if (at >= slots_.size()) at -= slots_.size();
        slots_[at] = std::move(value);
        ++size_;
    }

    // The slot left behind holds a value-initialised T, not a moved-from one.
    void pop_front() {
        slots_[head_] = T{};
        if (++head_ == slots_.size()) head_ = 0;
        if (--size_ == 0) {
            head_ = 0;
            if (slots_.size() > kKeptSlots) {
                slots_.clear();
                slots_.shrink_to_fit();
            }
        }
    }

    std::size_t slots() const { return slots_.size(); }

private:
    void grow() {
        std::vector<T> bigger(slots_.empty() ? 8 : slots_.size() * 2);
        for (std::size_t i = 0; i < size_; ++i) {
            std::size_t from = head_ + i;
            if (from >= slots_.size()) from -= slots_.size();
            bigger[i] = std::move(slots_[from]);
        }
        slots_ = std::move(bigger);
        head_ = 0;
    }

    std::vector<T> slots_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

}  // namespace detail

template <class T>
class BoundedQueue : public std::enable_shared_from_this<BoundedQueue<T>> {
public:
    explicit BoundedQueue(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}
    static std::shared_ptr<BoundedQueue> create(std::size_t capacity) {
        return std::make_shared<BoundedQueue>(capacity);
    }

    // Moves `value` in only when the answer is `pushed`; otherwise the caller keeps it.
    PushResult try_push(T& value) {
        WaitList::WaiterPtr w;
        {
            std::lock_guard<common::RankedMutex> lock(mutex_);
            if (closed_) return PushResult::closed;
            if (items_.size() >= capacity_) return PushResult::full;
            items_.push_back(std::move(value));
            count_.store(items_.size(), std::memory_order_seq_cst);
            w = consumers_.take_front();
        }
        if (w) w->wake(WakeReason::ready);
        return PushResult::pushed;
    }
    PushResult try_push(T&& value) { return try_push(value); }

    std::optional<T> try_pop() {
        std::lock_guard<common::RankedMutex> lock(mutex_);
        if (items_.empty()) return std::nullopt;
        T v = std::move(items_.front());
        items_.pop_front();
        count_.store(items_.size(), std::memory_order_seq_cst);
        return v;
    }

    // Without waiting: moves up to `max` entries into `out` under one lock;
    // an empty queue is seen without the lock.
    std::size_t try_pop_many(std::vector<T>& out, std::size_t max) {
        if (count_.load(std::memory_order_seq_cst) == 0) return 0;
        std::lock_guard<common::RankedMutex> lock(mutex_);
        const std::size_t n = std::min(max, items_.size());
        for (std::size_t i = 0; i < n; ++i) {
            out.push_back(std::move(items_.front()));
            items_.pop_front();
        }
        count_.store(items_.size(), std::memory_order_seq_cst);
        return n;
    }

    // The next entry; none once the queue is closed and drained, or when the
    // wait was cancelled.
    asio::awaitable<std::optional<T>> pop() {
        auto self = this->shared_from_this();
        for (;;) {
            std::optional<T> out;
            const WakeReason r =
                co_await park(self, mutex_, consumers_, [&]() -> std::optional<WakeReason> {
                    if (!items_.empty()) {
                        out.emplace(std::move(items_.front()));
                        items_.pop_front();
                        count_.store(items_.size(), std::memory_order_seq_cst);
                        return WakeReason::ready;
                    }
                    if (closed_) return WakeReason::closed;
                    return std::nullopt;
                });
            if (out) co_return out;
            if (r != WakeReason::ready) co_return std::nullopt;
            // Woken by a push: go round and take it.
        }
    }

    // Waits for at least one entry, then moves up to `max` entries into `out`.
    // Returns how many were taken: 0 once closed and drained, or when cancelled.
    asio::awaitable<std::size_t> pop_many(std::vector<T>& out, std::size_t max) {
        auto self = this->shared_from_this();
        if (max == 0) co_return 0;
        for (;;) {
            std::size_t taken = 0;
            const WakeReason r =
                co_await park(self, mutex_, consumers_, [&]() -> std::optional<WakeReason> {
                    while (!items_.empty() && taken < max) {
                        out.push_back(std::move(items_.front()));
                        items_.pop_front();
                        ++taken;
                    }
                    count_.store(items_.size(), std::memory_order_seq_cst);
                    if (taken > 0) return WakeReason::ready;
                    if (closed_) return WakeReason::closed;
                    return std::nullopt;
                });
            if (taken > 0) co_return taken;
            if (r != WakeReason::ready) co_return 0;
        }
    }

    // Refuses further pushes and wakes the consumer; queued entries stay.
    void close() {
        std::vector<WaitList::WaiterPtr> all;
        {
            std::lock_guard<common::RankedMutex> lock(mutex_);
            closed_ = true;
            closed_mirror_.store(true, std::memory_order_seq_cst);
            all = consumers_.take_all();
        }
        wake_all(all, WakeReason::closed);
    }

    // Lock-free looks (the consumer's loop asks on every turn). A push stores
    // its count before its producer wakes the consumer, and the consumer arms
    // its wake before it looks: all sequentially consistent, so a look that
    // misses a push is followed by that push's wake.
    bool is_closed() const { return closed_mirror_.load(std::memory_order_seq_cst); }
    std::size_t size() const { return count_.load(std::memory_order_seq_cst); }
    std::size_t capacity() const { return capacity_; }
    // What the lock-free looks read, for a caller to fetch ahead of them.
    const void* look_address() const { return &count_; }
    // The slots the queue holds now, used or not.
    std::size_t slots() const {
        std::lock_guard<common::RankedMutex> lock(mutex_);
        return items_.slots();
    }

private:
    const std::size_t capacity_;
    mutable common::RankedMutex mutex_{ranks::async_kit};
    detail::Ring<T> items_;  // guarded by mutex_; never more than capacity_ entries
    bool closed_ = false;    // guarded by mutex_
    WaitList consumers_;     // guarded by mutex_
    // Mirrors of items_.size() and closed_, written under mutex_.
    std::atomic<std::size_t> count_{0};
    std::atomic<bool> closed_mirror_{false};
};

}  // namespace orvane::server::async
