// A watch channel: one latest value that any number of receivers observe.
// Every `send` replaces the value and bumps its version; a receiver remembers
// the version it has seen and `changed` waits for a newer one. Used for the
// shutdown flag that every long-running task watches.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

#include "orvane/server/async/wait_list.hpp"

namespace orvane::server::async {

template <class T>
class WatchReceiver;

// A small value (the shutdown flag) is mirrored into atomics, so the many
// tasks that look at it every turn read it without the shared lock.
template <class T>
inline constexpr bool kWatchReadsLockFree =
    std::is_trivially_copyable_v<T> && std::atomic<T>::is_always_lock_free;

template <class T>
class WatchState : public std::enable_shared_from_this<WatchState<T>> {
public:
    explicit WatchState(T initial) : value_(std::move(initial)) {
        if constexpr (kWatchReadsLockFree<T>) mirror_.store(value_, std::memory_order_relaxed);
    }

private:
    // Under mutex_: the value first, then the version, so a reader that sees
    // the version sees the value stored with it.
    void publish() {
        if constexpr (kWatchReadsLockFree<T>) {
            mirror_.store(value_, std::memory_order_release);
            version_mirror_.store(version_, std::memory_order_release);
            closed_mirror_.store(closed_, std::memory_order_release);
        }
    }
    struct NoMirror {};

    template <class>
    friend class WatchSender;
    template <class>
    friend class WatchReceiver;

    mutable common::RankedMutex mutex_{ranks::async_kit};
    T value_;                    // guarded by mutex_
    std::uint64_t version_ = 0;  // guarded by mutex_; advanced by every send
    bool closed_ = false;        // guarded by mutex_; set when the sender is gone
    WaitList waiters_;           // guarded by mutex_
    [[no_unique_address]] std::conditional_t<kWatchReadsLockFree<T>, std::atomic<T>, NoMirror>
        mirror_;
    std::atomic<std::uint64_t> version_mirror_{0};
    std::atomic<bool> closed_mirror_{false};
};

// The one writer. Move-only; destroying it closes the channel (receivers keep
// reading the last value, `changed` then gives false).
template <class T>
class WatchSender {
public:
    explicit WatchSender(T initial) : state_(std::make_shared<WatchState<T>>(std::move(initial))) {}
    WatchSender(const WatchSender&) = delete;
    WatchSender& operator=(const WatchSender&) = delete;
    WatchSender(WatchSender&&) noexcept = default;
    WatchSender& operator=(WatchSender&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~WatchSender() { close(); }

    void send(T value) {
        send_modify([&](T& v) {
            v = std::move(value);
            return true;
        });
    }

    // Calls `modify` on the value under the lock (keep it short; it must not
    // wait); when it returns true the version is bumped and waiters woken.
    template <class F>
    bool send_modify(F&& modify) {
        if (!state_) return false;
        std::vector<WaitList::WaiterPtr> all;
        {
            std::lock_guard<common::RankedMutex> lock(state_->mutex_);
            if (!modify(state_->value_)) return false;
            ++state_->version_;
            state_->publish();
            all = state_->waiters_.take_all();
        }
        wake_all(all, WakeReason::ready);
        return true;
    }

    T get() const {
        std::lock_guard<common::RankedMutex> lock(state_->mutex_);
        return state_->value_;
    }

    // A receiver that has seen the current value.
    WatchReceiver<T> subscribe() const;

    void close() {
        if (!state_) return;
        std::vector<WaitList::WaiterPtr> all;
        {
            std::lock_guard<common::RankedMutex> lock(state_->mutex_);
            state_->closed_ = true;
            state_->publish();
            all = state_->waiters_.take_all();
        }
        wake_all(all, WakeReason::closed);
    }

private:
    std::shared_ptr<WatchState<T>> state_;  // null only after a move
};

// Copyable; each copy keeps its own seen version.
template <class T>
class WatchReceiver {
public:
    // A copy of the current value; marks it seen.
    T get() {
        if constexpr (kWatchReadsLockFree<T>) {
            // The version before the value: a send in between is seen as a
            // change again later, never lost.
            seen_ = state_->version_mirror_.load(std::memory_order_acquire);
            return state_->mirror_.load(std::memory_order_acquire);
        } else {
            std::lock_guard<common::RankedMutex> lock(state_->mutex_);
            seen_ = state_->version_;
            return state_->value_;
        }
    }
    // A copy of the current value; the seen version stays.
    T peek() const {
        if constexpr (kWatchReadsLockFree<T>) {
            return state_->mirror_.load(std::memory_order_acquire);
        } else {
            std::lock_guard<common::RankedMutex> lock(state_->mutex_);
            return state_->value_;
        }
    }
    bool has_changed() const {
        if constexpr (kWatchReadsLockFree<T>) {
            return state_->version_mirror_.load(std::memory_order_acquire) != seen_;
        } else {
            std::lock_guard<common::RankedMutex> lock(state_->mutex_);
            return state_->version_ != seen_;
        }
    }
    bool is_closed() const {
        if constexpr (kWatchReadsLockFree<T>) {
            return state_->closed_mirror_.load(std::memory_order_acquire);
        } else {
            std::lock_guard<common::RankedMutex> lock(state_->mutex_);
            return state_->closed_;
        }
    }

    // Waits until a value newer than the seen one exists and marks it seen.
    // False when the sender is gone (without a newer value) or the wait was cancelled.
    asio::awaitable<bool> changed() {
        auto st = state_;
        const WakeReason r =
            co_await park(st, st->mutex_, st->waiters_, [&]() -> std::optional<WakeReason> {
                if (st->version_ != seen_) {
                    seen_ = st->version_;
                    return WakeReason::ready;
                }
                if (st->closed_) return WakeReason::closed;
                return std::nullopt;
            });
        if (r != WakeReason::ready) co_return false;
        // Woken by a send: what is current now has been seen.
        std::lock_guard<common::RankedMutex> lock(st->mutex_);
        seen_ = st->version_;
        co_return true;
    }

    // Waits until `pred(value)` holds, checking the current value first. True
    // when it held; false when the sender is gone first or the wait was cancelled.
    // `pred` runs under the channel's lock and must not wait.
    template <class Pred>
    asio::awaitable<bool> wait_for(Pred pred) {
        auto st = state_;
        for (;;) {
            bool held = false;
            const WakeReason r =
                co_await park(st, st->mutex_, st->waiters_, [&]() -> std::optional<WakeReason> {
                    seen_ = st->version_;
                    if (pred(static_cast<const T&>(st->value_))) {
                        held = true;
                        return WakeReason::ready;
                    }
                    if (st->closed_) return WakeReason::closed;
                    return std::nullopt;
                });
            if (held) co_return true;
            if (r != WakeReason::ready) co_return false;
        }
    }

private:
    template <class>
    friend class WatchSender;
    WatchReceiver(std::shared_ptr<WatchState<T>> state, std::uint64_t seen)
        : state_(std::move(state)), seen_(seen) {}

    std::shared_ptr<WatchState<T>> state_;
    std::uint64_t seen_;
};

template <class T>
WatchReceiver<T> WatchSender<T>::subscribe() const {
    std::lock_guard<common::RankedMutex> lock(state_->mutex_);
    return WatchReceiver<T>(state_, state_->version_);
}

}  // namespace orvane::server::async
