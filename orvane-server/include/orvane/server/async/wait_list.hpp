// The waiting core of the server's concurrency kit: a list of suspended
// coroutines kept beside the data their owner guards with a ranked mutex, and
// `park`, which suspends the calling coroutine on such a list.
//
// The rule everything here keeps: no co_await while any lock is held. A
// waiter is added and removed under its owner's mutex, but it is always woken
// (its handler posted to its executor) after that mutex is released.
//
// Every wait supports per-operation cancellation, so it can be raced against
// a timer or the shutdown watch with asio's awaitable operators.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/cancellation_type.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/use_awaitable.hpp>

#include "orvane/common/lock_order.hpp"
#include "orvane/server/lock_ranks.hpp"

namespace orvane::server::async {

// Why a parked coroutine was resumed.
enum class WakeReason : std::uint8_t {
    ready,      // what it waited for happened (or may have: re-check)
    closed,     // the owner was closed
    cancelled,  // the wait was cancelled through its cancellation slot
};

namespace detail {

class Waiter {
public:
    virtual ~Waiter() = default;
    // Resumes the coroutine on its own executor. Never call with a lock held.
    virtual void wake(WakeReason reason) = 0;
};

template <class Handler>
class HandlerWaiter final : public Waiter {
public:
    explicit HandlerWaiter(Handler handler)
        : handler_(std::move(handler)),
          // Keeps the executor's context running while the coroutine waits on
          // a producer that lives on another thread.
          work_(asio::prefer(asio::get_associated_executor(handler_),
                             asio::execution::outstanding_work.tracked)) {}

    void wake(WakeReason reason) override {
        // The work count travels with the handler and ends on the executor's
        // own thread: a waker on another thread must not release it, or the
        // context could finish (and be destroyed) while that thread still
        // touches it.
        WorkExecutor work = std::move(work_);
        auto untracked = asio::prefer(work, asio::execution::outstanding_work.untracked);
        asio::post(untracked, [h = std::move(handler_), w = std::move(work), reason]() mutable {
            std::move(h)(reason);
        });
    }

private:
    using WorkExecutor =
        std::decay_t<decltype(asio::prefer(std::declval<asio::associated_executor_t<Handler>>(),
                                           asio::execution::outstanding_work.tracked))>;
    Handler handler_;
    WorkExecutor work_;
};

}  // namespace detail

// Suspended coroutines in arrival order. Not synchronised: the owner guards it
// with its own mutex.
class WaitList {
public:
    using Id = std::uint64_t;
    using WaiterPtr = std::unique_ptr<detail::Waiter>;

    Id add(WaiterPtr waiter) {
        const Id id = next_id_++;
        waiters_.emplace_back(id, std::move(waiter));
        return id;
    }
    // The waiter with that id, or null when it was already taken.
    WaiterPtr take(Id id) {
        for (auto it = waiters_.begin(); it != waiters_.end(); ++it) {
            if (it->first == id) {
                WaiterPtr w = std::move(it->second);
                waiters_.erase(it);
                return w;
            }
        }
        return nullptr;
    }
    WaiterPtr take_front() {
        if (waiters_.empty()) return nullptr;
        WaiterPtr w = std::move(waiters_.front().second);
        waiters_.pop_front();
        return w;
    }
    std::vector<WaiterPtr> take_all() {
        std::vector<WaiterPtr> out;
        out.reserve(waiters_.size());
        for (auto& [id, w] : waiters_) out.push_back(std::move(w));
        waiters_.clear();
        return out;
    }
    bool empty() const { return waiters_.empty(); }
    std::size_t size() const { return waiters_.size(); }

private:
    std::deque<std::pair<Id, WaiterPtr>> waiters_;
    Id next_id_ = 1;
};

// Wakes every waiter of a batch taken out under a lock (call after unlocking).
inline void wake_all(std::vector<WaitList::WaiterPtr>& waiters, WakeReason reason) {
    for (auto& w : waiters) w->wake(reason);
    waiters.clear();
}

namespace detail {

struct CancelWaiter {
    std::weak_ptr<void> owner;
    common::RankedMutex* mutex;
    WaitList* list;
    WaitList::Id id;

    void operator()(asio::cancellation_type_t type) const {
        if (type == asio::cancellation_type::none) return;
        const std::shared_ptr<void> alive = owner.lock();
        if (!alive) return;
        WaitList::WaiterPtr w;
        {
            std::lock_guard<common::RankedMutex> lock(*mutex);
            w = list->take(id);
        }
        // Already woken by the owner when null: that wake stands.
        if (w) w->wake(WakeReason::cancelled);
    }
};

}  // namespace detail

// Suspends the calling coroutine on `list`. `ready_now` runs under `mutex`
// first: a reason it returns completes the wait at once; nothing makes the
// coroutine join the list until the owner wakes it. `owner` is the shared
// object holding `mutex` and `list`; the caller keeps it alive while waiting.
template <class ReadyNow>
asio::awaitable<WakeReason> park(std::shared_ptr<void> owner, common::RankedMutex& mutex,
                                 WaitList& list, ReadyNow ready_now) {
    auto init = [&](auto handler) {
        using Handler = decltype(handler);
        auto slot = asio::get_associated_cancellation_slot(handler);
        std::unique_lock<common::RankedMutex> lock(mutex);
        if (std::optional<WakeReason> now = ready_now()) {
            lock.unlock();
            detail::HandlerWaiter<Handler>(std::move(handler)).wake(*now);
            return;
        }
        const WaitList::Id id =
            list.add(std::make_unique<detail::HandlerWaiter<Handler>>(std::move(handler)));
        // Installed under the lock: nobody can wake the waiter (and so resume
        // the coroutine, which may reuse the slot) before this is done.
        if (slot.is_connected()) {
            slot.template emplace<detail::CancelWaiter>(
                detail::CancelWaiter{std::weak_ptr<void>(owner), &mutex, &list, id});
        }
    };
    co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(WakeReason)>(
        init, asio::use_awaitable);
}

}  // namespace orvane::server::async
