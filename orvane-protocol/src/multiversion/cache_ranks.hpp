// The version translator's lock ranks. Its caches of built packets are read
// while the server and the world hold their own locks and take nothing under
// them (a miss builds with no lock held), so they come after the world's.
#pragma once

#include "orvane/common/lock_order.hpp"

namespace orvane::protocol::multiversion::ranks {

using common::LockRank;

inline constexpr std::uint16_t kCacheLeaf = 3100;
inline constexpr LockRank config_cache{kCacheLeaf, "translator configuration cache"};
inline constexpr LockRank light_cache{kCacheLeaf, "translator light cache"};
inline constexpr LockRank void_chunk_cache{kCacheLeaf, "translator void chunk cache"};

}  // namespace orvane::protocol::multiversion::ranks
