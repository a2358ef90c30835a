// The world's lock ranks, lowest first. The server and plug-ins call into a
// world while they hold their own locks, and the world calls nothing above it
// while it holds one of these, so they come after every server and plug-in
// lock. Within the world: a world's name lock (loading, replacing, unloading
// it), a chunk position's load stripe, a shard of the chunk table, one chunk,
// a region file's stripe, then the leaves.
#pragma once

#include "orvane/common/lock_order.hpp"

namespace orvane::world::ranks {

using common::LockRank;

inline constexpr LockRank world_name{3000, "world_name"};
inline constexpr LockRank chunk_load{3010, "chunk_load"};
inline constexpr LockRank chunk_table{3020, "chunk_table"};
// Held over the chunk's save, which takes its region file's stripe.
inline constexpr LockRank chunk{3030, "chunk"};
inline constexpr LockRank region_file{3040, "region_file"};

// Nothing is taken under these.
inline constexpr std::uint16_t kWorldLeaf = 3050;
inline constexpr LockRank world_spawn{kWorldLeaf, "world_spawn"};
inline constexpr LockRank chunk_failure_reports{kWorldLeaf, "chunk_failure_reports"};
// Memory waiting to be freed; taken under a shard of the chunk table or a chunk.
inline constexpr LockRank retired_memory{kWorldLeaf, "retired_memory"};

}  // namespace orvane::world::ranks
