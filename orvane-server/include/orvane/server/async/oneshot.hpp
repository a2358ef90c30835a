// An awaitable one-shot: a sender that delivers one value at most, from any
// thread, and a receiver that awaits it. A sender destroyed without sending
// closes the channel, and the receiver gets none. A thread outside the
// runtime may wait with `receive_blocking`.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "orvane/server/async/wait_list.hpp"

namespace orvane::server::async {

template <class T>
struct OneShotState {
    common::RankedMutex mutex{ranks::async_kit};
    std::condition_variable_any blocking;  // for receive_blocking
    std::optional<T> value;                // guarded by mutex
    bool sender_done = false;              // guarded by mutex; sent or dropped
    bool receiver_gone = false;            // guarded by mutex
    WaitList waiters;                      // guarded by mutex
};

template <class T>
class OneShotSender {
public:
    OneShotSender() = default;
    explicit OneShotSender(std::shared_ptr<OneShotState<T>> state) : state_(std::move(state)) {}
    OneShotSender(const OneShotSender&) = delete;
    OneShotSender& operator=(const OneShotSender&) = delete;
    OneShotSender(OneShotSender&&) noexcept = default;
    OneShotSender& operator=(OneShotSender&& other) noexcept {
        if (this != &other) {
            finish(std::nullopt);
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~OneShotSender() { finish(std::nullopt); }

    // False when the receiver is already gone (the value is dropped) or this
    // sender was used.
    bool send(T value) { return finish(std::optional<T>(std::move(value))); }

    bool receiver_gone() const {
        if (!state_) return true;
        std::lock_guard<common::RankedMutex> lock(state_->mutex);
        return state_->receiver_gone;
    }

private:
    bool finish(std::optional<T> value) {
        if (!state_) return false;
        auto st = std::move(state_);
        std::vector<WaitList::WaiterPtr> all;
        bool delivered = false;
        {
            std::lock_guard<common::RankedMutex> lock(st->mutex);
            st->sender_done = true;
            if (value && !st->receiver_gone) {
                st->value = std::move(value);
                delivered = true;
            }
            all = st->waiters.take_all();
        }
        st->blocking.notify_all();
        wake_all(all, WakeReason::ready);
        return delivered;
    }

    std::shared_ptr<OneShotState<T>> state_;  // null once used
};

template <class T>
class OneShotReceiver {
public:
    OneShotReceiver() = default;
    explicit OneShotReceiver(std::shared_ptr<OneShotState<T>> state) : state_(std::move(state)) {}
    OneShotReceiver(const OneShotReceiver&) = delete;
    OneShotReceiver& operator=(const OneShotReceiver&) = delete;
    OneShotReceiver(OneShotReceiver&&) noexcept = default;
    OneShotReceiver& operator=(OneShotReceiver&& other) noexcept {
        if (this != &other) {
            drop();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~OneShotReceiver() { drop(); }

    // The value; none when the sender was dropped without sending, the value
    // was already taken, or the wait was cancelled (the value may still come:
    // call again).
    asio::awaitable<std::optional<T>> receive() {
        if (!state_) co_return std::nullopt;
        auto st = state_;
        std::optional<T> out;
        co_await park(st, st->mutex, st->waiters, [&]() -> std::optional<WakeReason> {
            if (st->value) {
                out = std::move(st->value);
                st->value.reset();
                return WakeReason::ready;
            }
            if (st->sender_done) return WakeReason::closed;
            return std::nullopt;
        });
        if (!out) {
            std::lock_guard<common::RankedMutex> lock(st->mutex);
            if (st->value) {
                out = std::move(st->value);
                st->value.reset();
            }
        }
        co_return out;
    }

    // Blocks the calling thread; never call on a runtime worker.
    std::optional<T> receive_blocking() {
        if (!state_) return std::nullopt;
        std::unique_lock<common::RankedMutex> lock(state_->mutex);
        state_->blocking.wait(lock, [&] { return state_->sender_done; });
        std::optional<T> out = std::move(state_->value);
        state_->value.reset();
        return out;
    }

    // The value if it has arrived; none otherwise.
    std::optional<T> try_receive() {
        if (!state_) return std::nullopt;
        std::lock_guard<common::RankedMutex> lock(state_->mutex);
        std::optional<T> out = std::move(state_->value);
        state_->value.reset();
        return out;
    }

    // True once the sender has sent or been dropped.
    bool is_finished() const {
        if (!state_) return true;
        std::lock_guard<common::RankedMutex> lock(state_->mutex);
        return state_->sender_done;
    }

private:
    void drop() {
        if (!state_) return;
        std::lock_guard<common::RankedMutex> lock(state_->mutex);
        state_->receiver_gone = true;
        state_->value.reset();
    }

    std::shared_ptr<OneShotState<T>> state_;
};

template <class T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> make_oneshot() {
    auto st = std::make_shared<OneShotState<T>>();
    return {OneShotSender<T>(st), OneShotReceiver<T>(st)};
}

}  // namespace orvane::server::async
