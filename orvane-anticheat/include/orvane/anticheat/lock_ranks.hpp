// The anticheat's lock ranks. The server calls the engine holding some of its
// own locks (a player's chunk sync and the registry over a world transfer, the
// passenger links over an eject, the player's world over a setback), and the
// engine reads the server's view of the chunks a player was sent (its
// loaded_chunks, 1070) and the world (from 3000) holding a player's check
// state. So these rank inside the server's order, after its player state
// (1060) and before loaded_chunks. In order: the raw settings over the
// compiled ones (a reload swaps both), the decay's roster of the players
// (held over its walk of their states), one player's check state, a world's
// recent places and then its recent breaks (both read over the prediction of
// that player's move, places also over his checks), then leaves that take
// nothing under them.
#pragma once

#include "orvane/common/lock_order.hpp"

namespace orvane::anticheat::ranks {

using common::LockRank;

inline constexpr LockRank settings_raw{1061, "anticheat_settings_raw"};
inline constexpr LockRank settings_compiled{1062, "anticheat_settings_compiled"};
inline constexpr LockRank roster{1063, "anticheat_roster"};
inline constexpr LockRank player_state{1064, "anticheat_player_state"};
inline constexpr LockRank recent_places{1066, "anticheat_recent_places"};
inline constexpr LockRank recent_breaks{1067, "anticheat_recent_breaks"};

inline constexpr std::uint16_t kAnticheatLeaf = 1068;
inline constexpr LockRank decay{kAnticheatLeaf, "anticheat_decay"};
inline constexpr LockRank move_trace{kAnticheatLeaf, "anticheat_move_trace"};
inline constexpr LockRank last_location{kAnticheatLeaf, "anticheat_last_location"};

}  // namespace orvane::anticheat::ranks
