// Throttled reports of chunk reads that keep failing. A damaged region file
// fails every retry of every chunk in it, many times a second while players
// are near; per region file, the first failure is logged at once and later
// ones are counted and reported at most once a minute, with their count.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "orvane/types/position.hpp"
#include "orvane/world/lock_ranks.hpp"

namespace orvane::world {

class ChunkFailureReports {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kInterval = std::chrono::minutes(1);

    struct Decision {
        bool log = false;
        std::uint64_t unreported = 0;  // failures since the last line, this one excluded
    };

    // One failure of a chunk in the region file at `region`.
    Decision note(types::ChunkPos region, Clock::time_point now);

private:
    struct Entry {
        Clock::time_point last_line;
        std::uint64_t unreported = 0;
    };
    common::RankedMutex mutex_{ranks::chunk_failure_reports};
    // One per failing region file.
    std::unordered_map<types::ChunkPos, Entry> entries_ ORVANE_GUARDED_BY(mutex_);
};

}  // namespace orvane::world
