// The lobby's lock ranks. The NPC lock is held while the NPCs are spawned,
// and the NPC list's own lock while their holograms are drawn; both ask the
// DizEraz service for its counts, so they come before the DizEraz plug-in's
// locks (300 on). Every other value's lock is held to read or change it and
// to call the server with what it read, never another plug-in: the lobby's
// listeners run under the DizEraz locks when a match moves a player.
#pragma once

#include "orvane/common/lock_order.hpp"

namespace orvane::lobby::ranks {

using common::LockRank;

inline constexpr LockRank npcs{200, "lobby npcs"};
inline constexpr LockRank npc_list{210, "lobby npc list"};
inline constexpr LockRank value{970, "lobby value"};

}  // namespace orvane::lobby::ranks
