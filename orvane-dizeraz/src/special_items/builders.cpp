// Bridge eggs, pop-up towers and sponges.
#include "orvane/dizeraz/special_items/builders.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace orvane::dizeraz {
namespace {

// Rounds down instead of cutting off the fraction, which matters below zero: -0.5 lies in block
// -1, while a plain cast would give 0.
BlockPos floor_of(double x, double y, double z) {
    return BlockPos{static_cast<std::int32_t>(std::floor(x)),
                    static_cast<std::int32_t>(std::floor(y)),
                    static_cast<std::int32_t>(std::floor(z))};
}

// No bounds means no limit. Both corners belong to the area, and the first must be the lower one
// on every axis, or no position would pass.
bool inside(const std::optional<std::pair<BlockPos, BlockPos>>& bounds, BlockPos p) {
    if (!bounds) return true;
    const auto& [lo, hi] = *bounds;
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

bool is_water(BlockState s) {
    return s.id() == 8 || s.id() == 9;
}

// Where the eggs stop: anything but air and water.
bool blocks_flight(BlockState s) {
    return !(s.id() == 0 || is_water(s));
}

// Stops the egg's entity and marks it landed.
void land(plugin::ServerHandle& server, std::string_view world, ActiveBridgeEgg& egg) {
    // Zero lifetime keeps the tick from flying this egg again. The egg itself stays in the list
    // until its queued blocks are dealt with.
    egg.lifetime_ticks = 0;
    // A raw id of 0 stands for no entity. Resetting the id afterwards means a second call won't
    // despawn anything twice.
    if (egg.entity_id.raw() != 0) server.despawn_entity(world, egg.entity_id);
    egg.entity_id = EntityId{};
}

void decay(Velocity3& v) {
    v.x *= 0.99;
    v.y *= 0.99;
    v.z *= 0.99;
    v.y -= 0.03;
}

// Moves an egg by one tick of its velocity, queueing bridge blocks under the path as it goes.
// Nothing is written to the world here. The queue is handled later in the same tick by
// tick_bridge_eggs_v2, and blocks queued before a hit stay queued.
void fly(plugin::ServerHandle& server, std::string_view world, ActiveBridgeEgg& egg,
         const PlacementGuards& guards) {
    const Velocity3 v = egg.velocity;
    const double speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Splits the move into steps of at most 0.45 blocks, so a fast egg doesn't jump over a block
    // without testing it. A speed of 1.5 gives 4 steps of 0.375. At least one step is taken, which
    // also keeps the division below valid for an egg at rest.
    const int steps = std::max(1, static_cast<int>(std::ceil(speed / 0.45)));
    Location last = egg.location;
    for (int j = 1; j <= steps; ++j) {
        const double t = static_cast<double>(j) / steps;
        const Location point{egg.location.x + v.x * t, egg.location.y + v.y * t,
                             egg.location.z + v.z * t, egg.location.yaw,
                             egg.location.pitch,       false};
        const BlockPos b = floor_of(point.x, point.y, point.z);
        if (!inside(guards.bounds, b) || blocks_flight(server.get_block_in(world, b))) {
            // The egg stops at the last free point, not inside the block or beyond the bounds.
            egg.location = last;
            egg.location.on_ground = false;
            decay(egg.velocity);
            land(server, world, egg);
            return;
        }
        // The bridge runs two blocks below the egg and is two wide. The second block lies across
        // the direction of travel: a flight mainly along z widens towards +x, and any other, ties
        // included, towards +z.
        const BlockPos below = b.offset(0, -2, 0);
        const BlockPos side =
            std::abs(v.z) > std::abs(v.x) ? below.offset(1, 0, 0) : below.offset(0, 0, 1);
        for (const BlockPos& pos : {below, side}) {
            // Steps are shorter than a block, so several often fall into the same cell. This keeps
            // each position once in this egg's queue; overlaps between eggs are caught when the
            // blocks are placed.
            const bool queued =
                std::any_of(egg.pending.begin(), egg.pending.end(),
                            [&](const DelayedBridgeBlock& d) { return d.pos == pos; });
            // A delay of 2 holds the block back for one tick. The current tick lowers it to 1, and
            // the next one places it.
            if (!queued) egg.pending.push_back({pos, team_wool(egg.owner_team), 2});
        }
        last = point;
    }
    egg.location = last;
    decay(egg.velocity);
    // The last tick of life ends through land, so the entity is removed. Letting the counter below
    // run down to 0 would leave the entity behind.
    if (egg.lifetime_ticks < 2) {
        land(server, world, egg);
        return;
    }
    --egg.lifetime_ticks;
    server.move_entity(world, egg.entity_id, egg.location,
                       plugin::Velocity{egg.velocity.x, egg.velocity.y, egg.velocity.z});
}

// The notification names every position in the batch, while the returned count is the one the
// server reports. An empty batch makes neither call.
std::size_t write_placed(plugin::ServerHandle& server, std::string_view world,
                         const std::vector<plugin::BlockChange>& batch) {
    if (batch.empty()) return 0;
    const std::size_t written = server.set_blocks_batch(world, batch);
    std::vector<BlockPos> positions;
    positions.reserve(batch.size());
    for (const auto& c : batch) positions.push_back(c.pos);
    server.notify_block_placed_for_anticheat(world, positions);
    return written;
}

}  // namespace

// Without a team the wool has data value 0, which is white.
BlockState team_wool(std::optional<TeamColor> team) {
    return BlockState::from_id_meta(35, team ? team->block_data() : 0);
}

// Treats each location as the centre of a player's feet, with a body 0.6 wide and 1.8 high. The
// comparisons are strict, so merely touching is no overlap: a player standing at y = 65 doesn't
// stop a block at y = 64, whose top is exactly 65.
bool block_overlaps_any_player(BlockPos pos, std::span<const Location> players) {
    const double x = pos.x;
    const double y = pos.y;
    const double z = pos.z;
    return std::any_of(players.begin(), players.end(), [&](const Location& p) {
        return x < p.x + 0.3 && x + 1 > p.x - 0.3 && y + 1 > p.y && y < p.y + 1.8 &&
               z < p.z + 0.3 && z + 1 > p.z - 0.3;
    });
}

// The shared test for egg blocks and tower blocks. Height, bounds and guards come first, and the
// world is read only if they all pass. The target must be air, so water is refused even though
// eggs fly through it.
bool placement_allowed(plugin::ServerHandle& server, std::string_view world, BlockPos pos,
                       const PlacementGuards& guards) {
    if (pos.y < 1 || pos.y > 254 || !inside(guards.bounds, pos)) return false;
    if (std::find(guards.protected_positions.begin(), guards.protected_positions.end(), pos) !=
        guards.protected_positions.end())
        return false;
    const double cx = pos.x + 0.5;
    const double cy = pos.y + 0.5;
    const double cz = pos.z + 0.5;
    for (const Location& p : guards.protected_points) {
        const double dx = cx - p.x;
        const double dy = cy - p.y;
        const double dz = cz - p.z;
        // Compares squared distance from the block's centre, so 4.0 means a radius of 2 blocks,
        // with exactly 2 still refused.
        if (dx * dx + dy * dy + dz * dz <= 4.0) return false;
    }
    if (block_overlaps_any_player(pos, guards.players)) return false;
    return server.get_block_in(world, pos).is_air();
}

// Runs in two passes: first the eggs in flight move and queue blocks, then every egg's queue is
// worked off, including those of landed eggs. The allowed blocks are written together at the end,
// and the return value is the number the server says it wrote.
std::size_t tick_bridge_eggs_v2(plugin::ServerHandle& server, std::string_view world,
                                std::vector<ActiveBridgeEgg>& eggs, const PlacementGuards& guards,
                                ArenaBlockTracker& tracker) {
    for (ActiveBridgeEgg& egg : eggs)
        if (egg.lifetime_ticks > 0) fly(server, world, egg, guards);

    std::vector<plugin::BlockChange> batch;
    // Shared by all eggs of this tick. The batch isn't written yet, so the world still shows air
    // at a chosen position, and without this set two crossing eggs would record and place the same
    // block twice.
    std::unordered_set<BlockPos> placed;
    for (ActiveBridgeEgg& egg : eggs) {
        std::vector<DelayedBridgeBlock> waiting;
        for (DelayedBridgeBlock& block : egg.pending) {
            if (block.delay_ticks >= 2) {
                --block.delay_ticks;
                waiting.push_back(block);
                continue;
            }
            if (placed.contains(block.pos)) continue;
            const BlockState previous = server.get_block_in(world, block.pos);
            // A refused block is dropped, not tried again, so a bridge keeps a gap where a player
            // stood at that moment.
            if (!placement_allowed(server, world, block.pos, guards)) continue;
            // The state read before the write goes to the tracker. After the batch is written it
            // could no longer be read from the world.
            tracker.record_change(block.pos, previous, true);
            batch.push_back({block.pos, block.state});
            placed.insert(block.pos);
        }
        egg.pending = std::move(waiting);
    }
    // A landed egg stays until its queue is empty, otherwise the last blocks of its bridge would
    // never appear.
    std::erase_if(
        eggs, [](const ActiveBridgeEgg& e) { return e.lifetime_ticks == 0 && e.pending.empty(); });

    const std::size_t written = write_placed(server, world, batch);
    // One sound per tick at the last block chosen, however many blocks or eggs there were.
    if (!batch.empty()) {
        const BlockPos last = batch.back().pos;
        server.play_sound_world(world, "mob.chicken.plop", last.x + 0.5, last.y + 0.5, last.z + 0.5,
                                0.8F, 1.2F);
    }
    return written;
}

// The guards are taken by value, so clearing the players affects only this copy. Blocks may then
// appear where a player stands, while the other guards still hold.
std::size_t tick_bridge_eggs_guarded(plugin::ServerHandle& server, std::string_view world,
                                     std::vector<ActiveBridgeEgg>& eggs, PlacementGuards guards,
                                     ArenaBlockTracker& tracker) {
    guards.players = {};
    return tick_bridge_eggs_v2(server, world, eggs, guards, tracker);
}

std::size_t tick_bridge_eggs(plugin::ServerHandle& server, std::string_view world,
                             std::vector<ActiveBridgeEgg>& eggs, ArenaBlockTracker& tracker) {
    return tick_bridge_eggs_v2(server, world, eggs, PlacementGuards{}, tracker);
}

// Works out the tower without changing the world, and leaves out each cell that placement_allowed
// refuses. An obstructed tower is therefore planned with gaps and not cancelled. The list runs
// from the bottom layer up.
std::vector<std::pair<BlockPos, BlockState>> plan_popup_tower_blocks(
    plugin::ServerHandle& server, std::string_view world, BlockPos origin,
    std::optional<TeamColor> team, float yaw, const PlacementGuards& guards) {
    // fmod keeps the sign, so negative angles are lifted by a full turn: -90 becomes 270 and gives
    // facing 3.
    double r = std::fmod(static_cast<double>(yaw), 360.0);
    if (r < 0) r += 360.0;
    int facing = 0;
    std::uint16_t ladder = 1042;
    // Each facing covers a quarter turn centred on its axis, lower limit included. Angles from 315
    // up and below 45 keep facing 0. The ladder state is chosen along with the facing, so that it
    // turns with the tower.
    if (r >= 45 && r < 135) {
        facing = 1;
        ladder = 1045;
    } else if (r >= 135 && r < 225) {
        facing = 2;
        ladder = 1043;
    } else if (r >= 225 && r < 315) {
        facing = 3;
        ladder = 1044;
    }
    // Turns tower coordinates into world positions: g is height, l the depth away from the origin
    // and i the sideways offset. The cell l = 3, i = 0 lies at +3 z for facing 0, -3 x for 1, -3 z
    // for 2 and +3 x for 3. The origin is the middle of the front wall's bottom layer.
    auto at = [&](int g, int l, int i) {
        int dx = i;
        int dz = l;
        switch (facing) {
            case 1:
                dx = -l;
                dz = i;
                break;
            case 2:
                dx = -i;
                dz = -l;
                break;
            case 3:
                dx = l;
                dz = -i;
                break;
            default:
                break;
        }
        return origin.offset(dx, g, dz);
    };
    const BlockState wool = team_wool(team);
    std::vector<std::pair<BlockPos, BlockState>> plan;
    auto add = [&](BlockPos pos, BlockState state) {
        if (placement_allowed(server, world, pos, guards)) plan.emplace_back(pos, state);
    };
    for (int g = 0; g <= 5; ++g) {
        for (int l = 0; l <= 4; ++l) {
            for (int i = -2; i <= 2; ++i) {
                // The outer ring of the 5 by 5 footprint.
                const bool edge = std::abs(i) == 2 || l == 0 || l == 4;
                const bool ladder_cell = l == 3 && i == 0;
                bool wanted = false;
                if (g <= 3) {
                    // Layers 0 to 3 are hollow walls, with an opening one wide and two high in the
                    // middle of the front.
                    wanted = edge && !(l == 0 && i == 0 && g <= 1);
                } else if (g == 4) {
                    // Layer 4 is a full floor apart from the cell where the ladder comes through.
                    wanted = !ladder_cell;
                } else {
                    // The top layer takes every second cell of the ring as battlements, corners
                    // included. The test also holds for negative sums, because an odd one leaves
                    // -1 and not 0.
                    wanted = edge && (i + l) % 2 == 0;
                }
                if (wanted) add(at(g, l, i), wool);
            }
        }
        // The ladder climbs through layers 0 to 4 in front of the back wall. It is added after its
        // layer's wool, so the block behind it comes earlier in the plan.
        if (g <= 4) add(at(g, 3, 0), BlockState(ladder));
    }
    return plan;
}

// Plans first and then writes the whole tower in one batch. Players are removed from this copy of
// the guards, so the tower can be built around whoever is standing there.
std::size_t construct_popup_tower_oriented(plugin::ServerHandle& server, std::string_view world,
                                           BlockPos origin, std::optional<TeamColor> team,
                                           float yaw, PlacementGuards guards,
                                           ArenaBlockTracker& tracker) {
    guards.players = {};
    const auto plan = plan_popup_tower_blocks(server, world, origin, team, yaw, guards);
    std::vector<plugin::BlockChange> batch;
    batch.reserve(plan.size());
    for (const auto& [pos, state] : plan) {
        // Records the old state of each position while the world is still unchanged.
        tracker.record_change(pos, server.get_block_in(world, pos), true);
        batch.push_back({pos, state});
    }
    return write_placed(server, world, batch);
}

// A yaw of 0 gives facing 0, so the tower extends towards +z.
std::size_t construct_popup_tower_guarded(plugin::ServerHandle& server, std::string_view world,
                                          BlockPos origin, std::optional<TeamColor> team,
                                          PlacementGuards guards, ArenaBlockTracker& tracker) {
    return construct_popup_tower_oriented(server, world, origin, team, 0.0F, guards, tracker);
}

std::size_t construct_popup_tower(plugin::ServerHandle& server, std::string_view world,
                                  BlockPos origin, std::optional<TeamColor> team,
                                  ArenaBlockTracker& tracker) {
    return construct_popup_tower_oriented(server, world, origin, team, 0.0F, PlacementGuards{},
                                          tracker);
}

// Scans a full cube of 7 by 7 by 7 blocks, 343 reads, with no rounding off at the corners. Each
// water block is recorded as broken before the single batch turns them all to air. Returns the
// cleared positions, and an empty list if there was no water.
std::vector<BlockPos> absorb_water_around_positions(plugin::ServerHandle& server,
                                                    std::string_view world, BlockPos centre,
                                                    ArenaBlockTracker& tracker) {
    std::vector<BlockPos> cleared;
    std::vector<plugin::BlockChange> batch;
    for (int dx = -3; dx <= 3; ++dx) {
        for (int dy = -3; dy <= 3; ++dy) {
            for (int dz = -3; dz <= 3; ++dz) {
                const BlockPos pos = centre.offset(dx, dy, dz);
                const BlockState state = server.get_block_in(world, pos);
                if (!is_water(state)) continue;
                tracker.record_break(pos, state);
                batch.push_back({pos, types::AIR});
                cleared.push_back(pos);
            }
        }
    }
    if (!batch.empty()) (void)server.set_blocks_batch(world, batch);
    return cleared;
}

void absorb_water_around(plugin::ServerHandle& server, std::string_view world, BlockPos centre,
                         ArenaBlockTracker& tracker) {
    (void)absorb_water_around_positions(server, world, centre, tracker);
}

}  // namespace orvane::dizeraz
