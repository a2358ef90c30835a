// How a connection worker spaces its waits for its sockets and posts. Its
// clients' packets come spread over the tick, and a wake for each one or two
// (a sleep and a switch back) costs the kernel more than serving them; a
// busy worker therefore serves what came and holds its next wait for a short
// gap, so that what arrives meanwhile is served in one wake.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace orvane::server {

struct WakeSpacing {
    using Clock = std::chrono::steady_clock;
    // Short of a tick by far: a move read this much later still makes the
    // tick it would have, or the next one.
    static constexpr Clock::duration kWakeGap = std::chrono::milliseconds(5);
    // Until when the next wait is held, after a wait begun at `waited` that
    // answered at `woke`: a worker that found work sooner than a gap after
    // it began to wait is busy. None when it may wait again at once.
    static std::optional<Clock::time_point> hold_until(Clock::time_point waited,
                                                       Clock::time_point woke) {
        if (woke - waited >= kWakeGap) return std::nullopt;
        return woke + kWakeGap;
    }
};

// The hold itself, which another thread may end early. A hurry that comes
// while the worker is not holding ends its next hold at once instead, so
// none is lost between the worker's last look at its queue and the hold.
class WakeGate {
public:
    // Until `until`, or a hurry.
    void hold(WakeSpacing::Clock::time_point until) {
        std::unique_lock lock(mutex_);
        cv_.wait_until(lock, until, [this] { return std::exchange(hurried_, false); });
    }
    void hurry() {
        {
            std::lock_guard lock(mutex_);
            hurried_ = true;
        }
        cv_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool hurried_ = false;
};

}  // namespace orvane::server
