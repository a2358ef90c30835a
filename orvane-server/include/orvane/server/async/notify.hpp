// A notification with a stored permit: `notify_one` wakes the oldest waiter,
// or, when nobody waits, leaves one permit that the next `notified` takes at
// once. `notify_waiters` wakes everyone waiting now and stores nothing.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "orvane/server/async/wait_list.hpp"

namespace orvane::server::async {

class Notify : public std::enable_shared_from_this<Notify> {
public:
    static std::shared_ptr<Notify> create() { return std::make_shared<Notify>(); }

    void notify_one() {
        WaitList::WaiterPtr w;
        {
            std::lock_guard<common::RankedMutex> lock(mutex_);
            w = waiters_.take_front();
            if (!w) set_permit(true);  // at most one permit is ever stored
        }
        if (w) w->wake(WakeReason::ready);
    }

    void notify_waiters() {
        std::vector<WaitList::WaiterPtr> all;
        {
            std::lock_guard<common::RankedMutex> lock(mutex_);
            all = waiters_.take_all();
        }
        wake_all(all, WakeReason::ready);
    }

    // True when a permit was stored and is now consumed. A loop asks every
    // turn, and most turns find none: that answer takes no lock.
    bool try_take_permit() {
        if (!permit_mirror_.load(std::memory_order_acquire)) return false;
        std::lock_guard<common::RankedMutex> lock(mutex_);
        return take_permit();
    }

    // Whether a permit is stored, leaving it there.
    bool has_permit() const { return permit_mirror_.load(std::memory_order_acquire); }
    // What the lock-free looks read, for a caller to fetch ahead of them.
    const void* look_address() const { return &permit_mirror_; }

    // Completes when notified (or at once with a stored permit). Returns false
    // only when the wait was cancelled.
    asio::awaitable<bool> notified() {
        auto self = shared_from_this();
        const WakeReason r =
            co_await park(self, mutex_, waiters_, [this]() -> std::optional<WakeReason> {
                if (take_permit()) return WakeReason::ready;
                return std::nullopt;
            });
        co_return r == WakeReason::ready;
    }

    std::size_t waiter_count() const {
        std::lock_guard<common::RankedMutex> lock(mutex_);
        return waiters_.size();
    }

private:
    // Under mutex_.
    void set_permit(bool on) {
        permit_ = on;
        permit_mirror_.store(on, std::memory_order_release);
    }
    bool take_permit() {
        if (!permit_) return false;
        set_permit(false);
        return true;
    }

    mutable common::RankedMutex mutex_{ranks::async_kit};
    WaitList waiters_;     // guarded by mutex_
    bool permit_ = false;  // guarded by mutex_; never set while waiters_ is non-empty
    std::atomic<bool> permit_mirror_{false};  // permit_, for the lock-free look
};

}  // namespace orvane::server::async
