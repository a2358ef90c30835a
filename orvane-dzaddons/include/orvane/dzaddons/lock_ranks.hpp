// The DizEraz add-ons' lock ranks. A bridge run's task slot is held while
// the run asks the DizEraz service and the server whether its player still
// plays, so it comes before the DizEraz plug-in's locks (300 on). The
// settings and their file's path are held only to read or swap them.
#pragma once

#include "orvane/common/lock_order.hpp"

namespace orvane::dzaddons::ranks {

using common::LockRank;

inline constexpr LockRank bridge_task_slot{150, "dzaddons bridge task slot"};
inline constexpr LockRank config_path{960, "dzaddons settings path"};
inline constexpr LockRank config{961, "dzaddons settings"};

}  // namespace orvane::dzaddons::ranks
