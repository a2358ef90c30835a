// A counting semaphore whose permits are owned objects: an `OwnedPermit`
// holds the semaphore alive and gives its permit back when released or
// destroyed. Waiters are served in arrival order; a released permit goes
// straight to the oldest waiter. A closed semaphore refuses every acquire.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "orvane/server/async/wait_list.hpp"

namespace orvane::server::async {

class Semaphore;

class OwnedPermit {
public:
    OwnedPermit() = default;
    OwnedPermit(const OwnedPermit&) = delete;
    OwnedPermit& operator=(const OwnedPermit&) = delete;
    OwnedPermit(OwnedPermit&& other) noexcept : sem_(std::move(other.sem_)) {}
    OwnedPermit& operator=(OwnedPermit&& other) noexcept {
        if (this != &other) {
            release();
            sem_ = std::move(other.sem_);
        }
        return *this;
    }
    ~OwnedPermit() { release(); }

    // Gives the permit back now (no-op when empty).
    inline void release();
    // Keeps the permit taken for good: the semaphore's count stays lower.
    void forget() { sem_.reset(); }
    bool holds() const { return sem_ != nullptr; }
    explicit operator bool() const { return holds(); }

private:
    friend class Semaphore;
    explicit OwnedPermit(std::shared_ptr<Semaphore> sem) : sem_(std::move(sem)) {}
    std::shared_ptr<Semaphore> sem_;
};

class Semaphore : public std::enable_shared_from_this<Semaphore> {
public:
    explicit Semaphore(std::size_t permits) : permits_(permits) {}
    static std::shared_ptr<Semaphore> create(std::size_t permits) {
        return std::make_shared<Semaphore>(permits);
    }

    // A permit at once, or none when none is free (or the semaphore is closed).
    std::optional<OwnedPermit> try_acquire_owned() {
        std::lock_guard<common::RankedMutex> lock(mutex_);
        // Queued waiters come first: a fresh caller may not overtake them.
        if (closed_ || permits_ == 0 || !waiters_.empty()) return std::nullopt;
        --permits_;
        return OwnedPermit(shared_from_this());
    }

    // Waits for a permit; none when the semaphore is closed or the wait was cancelled.
    asio::awaitable<std::optional<OwnedPermit>> acquire_owned() {
        auto self = shared_from_this();
        const WakeReason r =
            co_await park(self, mutex_, waiters_, [this]() -> std::optional<WakeReason> {
                if (closed_) return WakeReason::closed;
                if (permits_ > 0 && waiters_.empty()) {
                    --permits_;
                    return WakeReason::ready;
                }
                return std::nullopt;
            });
        // `ready` always means a permit was handed to this waiter.
        if (r != WakeReason::ready) co_return std::nullopt;
        co_return OwnedPermit(std::move(self));
    }

    void add_permits(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) release_one();
    }

    // Wakes every waiter empty-handed; later acquires fail. Held permits stay valid.
    void close() {
        std::vector<WaitList::WaiterPtr> all;
        {
            std::lock_guard<common::RankedMutex> lock(mutex_);
            closed_ = true;
            all = waiters_.take_all();
        }
        wake_all(all, WakeReason::closed);
    }

    bool is_closed() const {
        std::lock_guard<common::RankedMutex> lock(mutex_);
        return closed_;
    }
    std::size_t available_permits() const {
        std::lock_guard<common::RankedMutex> lock(mutex_);
        return permits_;
    }
    std::size_t waiter_count() const {
        std::lock_guard<common::RankedMutex> lock(mutex_);
        return waiters_.size();
    }

private:
    friend class OwnedPermit;

    void release_one() {
        WaitList::WaiterPtr w;
        {
            std::lock_guard<common::RankedMutex> lock(mutex_);
            w = closed_ ? nullptr : waiters_.take_front();
            if (!w) ++permits_;  // the permit passes to the woken waiter otherwise
        }
        if (w) w->wake(WakeReason::ready);
    }

    mutable common::RankedMutex mutex_{ranks::async_kit};
    std::size_t permits_;  // guarded by mutex_; free permits not promised to any waiter
    bool closed_ = false;  // guarded by mutex_
    WaitList waiters_;     // guarded by mutex_; empty whenever permits_ > 0 and not closed
};

inline void OwnedPermit::release() {
    if (auto sem = std::move(sem_)) sem->release_one();
}

}  // namespace orvane::server::async
