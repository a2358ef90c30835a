// How late a runtime worker runs its handlers. A worker starved of CPU, or
// busy with a long queue, reads its connections' bytes late: a client's
// packets sent at an even pace then come in as a gap and a burst, which is
// the server's doing and not the client's. The worker's own timer, due on a
// grid, shows it: one that answers late marks a stretch in which the worker
// served nothing.
#pragma once

#include <chrono>
#include <optional>

namespace orvane::server {

// A stretch in which a worker served none of its connections.
struct WorkerStall {
    std::chrono::steady_clock::time_point from;
    std::chrono::steady_clock::time_point to;
};

// The bookkeeping of a worker's pace timer; kept by the worker's own thread.
class PaceRecord {
public:
    using Clock = std::chrono::steady_clock;
    // The timer's period, and how late it answers before the worker counts as
    // stalled: two periods, so that a burst read 150-200 ms after the one
    // before, in a wake whose timer is that late, is told as the worker's.
    static constexpr Clock::duration kPeriod = std::chrono::milliseconds(50);
    static constexpr Clock::duration kStallAt = 2 * kPeriod;

    // The timer is due at `due`.
    void armed(Clock::time_point due) { due_ = due; }
    // The timer due at `due` answered at `fired`.
    void answered(Clock::time_point due, Clock::time_point fired);
    // The latest stretch the timer shows, one still going up to `now` (also
    // while the timer armed as one ended is overdue); none before any.
    std::optional<WorkerStall> stall(Clock::time_point now) const;

private:
    // A stall that starts within this of the last one's end continues it:
    // the worker answered one timer in between and fell behind again.
    static constexpr Clock::duration kJoin = 2 * kPeriod;
    std::optional<Clock::time_point> due_;
    std::optional<WorkerStall> last_;
};

// The calling runtime worker's latest stall; none off a runtime's worker
// threads or while no `PaceWatch` lives on this one.
std::optional<WorkerStall> worker_stall(std::chrono::steady_clock::time_point now);

// While one lives on a runtime worker's thread, that worker keeps its pace
// timer going; made and dropped on that thread.
class PaceWatch {
public:
    PaceWatch();
    ~PaceWatch();
    PaceWatch(const PaceWatch&) = delete;
    PaceWatch& operator=(const PaceWatch&) = delete;

private:
    void* pace_ = nullptr;
};

}  // namespace orvane::server
