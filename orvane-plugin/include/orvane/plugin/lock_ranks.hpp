// The plug-in library's lock ranks. Each lock guards one registry's tables
// (commands, events, services, tasks, permissions) or a drain gate and is
// held for that table work only: handlers, tasks and services run after it is
// released. Plug-in code and the server call in while holding their own
// locks, so these come after both (the server's end below 2000), and before
// the world's (3000 on): none is held while another of them is taken.
#pragma once

#include "orvane/common/lock_order.hpp"

namespace orvane::plugin::ranks {

using common::LockRank;

inline constexpr std::uint16_t kLibraryLeaf = 2000;
inline constexpr LockRank command_registry{kLibraryLeaf, "command_registry"};
inline constexpr LockRank event_bus{kLibraryLeaf, "event_bus"};
inline constexpr LockRank service_registry{kLibraryLeaf, "service_registry"};
inline constexpr LockRank task_scheduler{kLibraryLeaf, "task_scheduler"};
inline constexpr LockRank permission_ops{kLibraryLeaf, "permission_ops"};
inline constexpr LockRank permission_grants{kLibraryLeaf, "permission_grants"};
inline constexpr LockRank permission_defaults{kLibraryLeaf, "permission_defaults"};
inline constexpr LockRank pinned_libraries{kLibraryLeaf, "pinned_libraries"};
// A drain gate's wait logs with it held; the log takes no ranked lock.
inline constexpr LockRank drain_gate{kLibraryLeaf, "drain_gate"};

}  // namespace orvane::plugin::ranks
