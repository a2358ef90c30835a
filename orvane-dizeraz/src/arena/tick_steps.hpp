// The steps of the fast tick that move what special items put into motion:
// projectiles, creatures, block effects, compasses and trap detection. Each
// runs under the arena lock and does nothing when its list is empty.
#pragma once

#include <optional>
#include <vector>

#include "orvane/dizeraz/arena/state.hpp"

namespace orvane::dizeraz::arena_detail {

// A player in play standing in the arena world.
struct Sampled {
    Uuid uuid;
    std::optional<TeamColor> team;
    types::Location at;
    bool hidden = false;
};

// Alive, not eliminated, online and in the arena world; `skip_invisible`
// leaves out those the server shows invisible.
std::vector<Sampled> sample_players(const ArenaRuntime& a, plugin::ServerHandle& server,
                                    bool skip_invisible = false);
// The bounds widened by 16 on every side (downwards to below the void).
bool in_extended_bounds(const ArenaRuntime& a, double x, double y, double z);
bool in_bounds(const ArenaRuntime& a, BlockPos p);

void tick_fireballs(ArenaRuntime& a, plugin::ServerHandle& server);
void tick_tnt(ArenaRuntime& a, plugin::ServerHandle& server);
void tick_ender_pearls(ArenaRuntime& a, plugin::ServerHandle& server);
void tick_bedbug_snowballs(ArenaRuntime& a, plugin::ServerHandle& server);
void tick_arena_mobs(ArenaRuntime& a, plugin::ServerHandle& server);
void tick_dragons(ArenaRuntime& a, plugin::ServerHandle& server);
void tick_bridge_eggs_step(ArenaRuntime& a, plugin::ServerHandle& server);
void tick_popup_towers(ArenaRuntime& a, plugin::ServerHandle& server);
void tick_sponges(ArenaRuntime& a, plugin::ServerHandle& server);
void tick_water_spread(ArenaRuntime& a, plugin::ServerHandle& server);
void tick_compass_trackers(ArenaRuntime& a, plugin::ServerHandle& server);
void detect_traps(ArenaRuntime& a, plugin::ServerHandle& server,
                  std::vector<upgrades::PendingTrapTrigger>& out);

}  // namespace orvane::dizeraz::arena_detail
