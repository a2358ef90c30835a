// Idle-chunk unloading: every 100 ticks the tick task plans which chunks
// nobody has touched for 30 s and nobody can see or is about to receive; the
// chunk load pool then saves (when dirty) and unloads them, at most 128 per
// world, and drops their encoded frames. One sweep at a time; while a sweep
// leaves idle chunks behind, the next follows as soon as it is done, and a
// sweep that unloaded many chunks hands the freed memory back to the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "orvane/server/chunks/services.hpp"
#include "orvane/types/position.hpp"

namespace orvane::world {
class World;
}

namespace orvane::server {

class ChunkWireCache;

inline constexpr std::uint64_t kIdleChunkThresholdMs = 30000;
inline constexpr std::size_t kIdleChunksPerWorld = 128;
inline constexpr std::uint64_t kIdleSweepIntervalTicks = 100;
// A sweep that unloaded at least this many chunks returns free memory to the system.
inline constexpr std::size_t kReleaseMemoryAfterChunks = 64;

struct IdleChunkPlanEntry {
    std::string world_name;
    std::vector<types::ChunkPos> positions;  // at most 128
    std::shared_ptr<world::World> world;
    std::uint64_t cutoff = 0;
};

// now - 30000 on the chunks' clock, or 0 when now is smaller.
std::uint64_t idle_chunk_cutoff(std::uint64_t now_ms);

// The decision part, on the tick task: reads only. `more`, when given, says
// whether a world had idle chunks beyond its limit.
std::vector<IdleChunkPlanEntry> collect_idle_chunk_unload_plan(ChunkServices& services,
                                                               std::uint64_t cutoff,
                                                               bool* more = nullptr);
// The unloading part, on a pool thread; returns how many chunks were unloaded.
std::size_t execute_idle_chunk_unload_plan(const std::vector<IdleChunkPlanEntry>& plan,
                                           ChunkWireCache& cache);
// Plans and submits one sweep unless one is still queued or running.
void schedule_idle_chunk_sweep(ChunkServices& services);

}  // namespace orvane::server
