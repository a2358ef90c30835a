// The special items that change the map: bridge eggs lay a two-wide wool
// bridge below their flight, pop-up towers put up a small wool tower with a
// ladder, sponges soak up the water around them. Every change is logged in
// the arena's block tracker and written in one batch per call.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "orvane/dizeraz/special_items/records.hpp"
#include "orvane/dizeraz/special_items/tracker.hpp"
#include "orvane/plugin/server_api.hpp"

namespace orvane::dizeraz {

// Where special items may place blocks: inside the bounds (inclusive), away
// from protected positions and points, outside players, onto air only.
struct PlacementGuards {
    std::optional<std::pair<BlockPos, BlockPos>> bounds;
    std::span<const Location> protected_points;
    std::span<const BlockPos> protected_positions;
    std::span<const Location> players;
};

// The team's wool; white wool for no team.
BlockState team_wool(std::optional<TeamColor> team);
bool block_overlaps_any_player(BlockPos pos, std::span<const Location> players);
// Every guard, the block's current state read from the world.
bool placement_allowed(plugin::ServerHandle& server, std::string_view world, BlockPos pos,
                       const PlacementGuards& guards);

// One tick of every egg: flight, queued bridge blocks, placement. Answers the
// batch write's count (0 when nothing was placed).
std::size_t tick_bridge_eggs_v2(plugin::ServerHandle& server, std::string_view world,
                                std::vector<ActiveBridgeEgg>& eggs, const PlacementGuards& guards,
                                ArenaBlockTracker& tracker);
std::size_t tick_bridge_eggs_guarded(plugin::ServerHandle& server, std::string_view world,
                                     std::vector<ActiveBridgeEgg>& eggs, PlacementGuards guards,
                                     ArenaBlockTracker& tracker);
std::size_t tick_bridge_eggs(plugin::ServerHandle& server, std::string_view world,
                             std::vector<ActiveBridgeEgg>& eggs, ArenaBlockTracker& tracker);

// The blocks of a tower built from `origin` facing `yaw`, in build order.
std::vector<std::pair<BlockPos, BlockState>> plan_popup_tower_blocks(
    plugin::ServerHandle& server, std::string_view world, BlockPos origin,
    std::optional<TeamColor> team, float yaw, const PlacementGuards& guards);
// A whole tower at once (no player test).
std::size_t construct_popup_tower_oriented(plugin::ServerHandle& server, std::string_view world,
                                           BlockPos origin, std::optional<TeamColor> team,
                                           float yaw, PlacementGuards guards,
                                           ArenaBlockTracker& tracker);
std::size_t construct_popup_tower_guarded(plugin::ServerHandle& server, std::string_view world,
                                          BlockPos origin, std::optional<TeamColor> team,
                                          PlacementGuards guards, ArenaBlockTracker& tracker);
std::size_t construct_popup_tower(plugin::ServerHandle& server, std::string_view world,
                                  BlockPos origin, std::optional<TeamColor> team,
                                  ArenaBlockTracker& tracker);

// Water within 3 blocks on each axis turned to air in one batch; the cleared positions.
std::vector<BlockPos> absorb_water_around_positions(plugin::ServerHandle& server,
                                                    std::string_view world, BlockPos centre,
                                                    ArenaBlockTracker& tracker);
void absorb_water_around(plugin::ServerHandle& server, std::string_view world, BlockPos centre,
                         ArenaBlockTracker& tracker);

}  // namespace orvane::dizeraz
