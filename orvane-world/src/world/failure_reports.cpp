// The throttle of repeated chunk read failures.
#include "orvane/world/failure_reports.hpp"

namespace orvane::world {

// Lets the first failure of a region through at once, then holds back and counts further ones
// until kInterval has passed since the last reported one.
ChunkFailureReports::Decision ChunkFailureReports::note(types::ChunkPos region,
                                                        Clock::time_point now) {
    common::MutexLock lock(mutex_);
    auto [it, first] = entries_.try_emplace(region, Entry{now, 0});
    if (first) return {true, 0};
    Entry& e = it->second;
    if (now - e.last_line < kInterval) {
        ++e.unreported;
        return {false, 0};
    }
    const Decision d{true, e.unreported};
    // The failure being reported is not part of the count: after three held back, the next returns
    // {true, 3} and counting restarts at zero.
    e = Entry{now, 0};
    return d;
}

}  // namespace orvane::world
