// Moving an online player to another registered world over his connection:
// old-world teardown, rebinding, the client re-sync (with a respawn when the
// dimension changes or one is forced), the destination's chunks and players.
#pragma once

#include <string>

#include "orvane/common/saturate.hpp"
#include "orvane/server/sim/context.hpp"

namespace orvane::server {

// True when the player was moved. False when he is not online, the world is
// not registered, his record was replaced or began closing meanwhile, or the
// old chunks could not be unloaded on a full queue (he is then kicked).
bool transfer_player_world_internal(SimContext& ctx, const common::Uuid& player,
                                    const std::string& world_name,
                                    const types::Location& destination, bool force_respawn);

// floor(v) saturated to i32 (NaN gives 0).
using common::saturating_floor_i32;

}  // namespace orvane::server
