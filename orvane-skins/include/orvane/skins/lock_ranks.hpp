// The skins plug-in's lock ranks, after the DizEraz plug-in's (its listeners
// may run under them) and before the kill titles'. In one thread: the worker
// slot (held over a submit and over the workers' shutdown), the fetch
// threads' list, the fetch queue; the store's writer handle, its flush, the
// file's path, the overrides, the cache, the writer's signal. The provider's
// agent and the two settings slots are held only to read or swap them.
#pragma once

#include "orvane/common/lock_order.hpp"

namespace orvane::skins::ranks {

using common::LockRank;

inline constexpr LockRank worker_slot{500, "skins worker slot"};
inline constexpr LockRank fetch_threads{510, "skins fetch threads"};
inline constexpr LockRank fetch_queue{520, "skins fetch queue"};
inline constexpr LockRank writer_handle{530, "skins writer handle"};
inline constexpr LockRank flush{531, "skins flush"};
inline constexpr LockRank data_path{532, "skins data path"};
inline constexpr LockRank overrides{533, "skins overrides"};
inline constexpr LockRank cache{534, "skins cache"};
inline constexpr LockRank writer_signal{535, "skins writer signal"};
inline constexpr LockRank provider_agent{536, "skins provider agent"};
inline constexpr LockRank settings{537, "skins settings"};
inline constexpr LockRank settings_path{538, "skins settings path"};
inline constexpr LockRank failure_log{539, "skins failure log"};

}  // namespace orvane::skins::ranks
