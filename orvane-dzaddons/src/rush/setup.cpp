// Rush mode at the start of a match: walled beds, fast forges, the top
// iron-forge level and the fast-bridge notice.
#include <set>
#include <unordered_set>

#include <fmt/format.h>

#include "addons.hpp"
#include "texts.hpp"

namespace orvane::dzaddons::rush {

namespace {

// Distances are compared squared, so 4.0 stands for a radius of two blocks with the edge included:
// a centre 2 blocks away gives 4.0 and counts as near, one 3 blocks away gives 9.0 and does not.
// The spawns of every team in the span are tested, not just one team's.
bool near_spawn(const BlockPos& pos, std::span<const dizeraz_api::TeamSpawn> spawns) {
    for (const auto& s : spawns) {
        if (helpers::squared_distance_to_centre(pos, s.spawn) <= 4.0 ||
            helpers::squared_distance_to_centre(pos, s.forge) <= 4.0)
            return true;
    }
    return false;
}

bool is_bed_block(const BlockPos& pos, std::span<const BlockPos> beds) {
    for (const BlockPos& b : beds)
        if (b == pos) return true;
    return false;
}

}  // namespace

// Legacy id 35 is wool and the metadata carries the team colour: red has 14, so the raw state is
// 35 * 16 + 14 = 574.
BlockState wool_state(dizeraz_api::TeamColor team) {
    return BlockState::from_id_meta(35, team.block_data());
}

BlockState glass_state(dizeraz_api::TeamColor team) {
    return BlockState::from_id_meta(95, team.block_data());
}

// The configured list decides first. Otherwise a custom mode's name is put through the same
// is_rush matching, using a throwaway config that lists just "rush", so both paths compare names
// alike. An unknown arena counts as not rush.
bool is_rush_arena(const DzAddonsConfig& config, DizerazApi& api, std::string_view arena_id) {
    if (config.is_rush(arena_id)) return true;
    auto arena = api.get_arena(arena_id);
    if (!arena || arena->mode.kind() != dizeraz_api::DizerazMode::Kind::Custom) return false;
    DzAddonsConfig probe;
    probe.rush = {"rush"};
    return probe.is_rush(arena->mode.custom_name());
}

// protect_bed makes the same three tests inline, so a rule changed here has to change there too.
bool is_protected_spot(DizerazApi& api, std::string_view arena_id, const BlockPos& pos,
                       std::span<const dizeraz_api::TeamSpawn> spawns,
                       std::span<const BlockPos> bed_blocks) {
    if (is_bed_block(pos, bed_blocks)) return true;
    if (api.is_protected_placement(arena_id, pos)) return true;
    return near_spawn(pos, spawns);
}

// Grows outwards from both bed halves, one block per layer, and gathers the changes before
// touching the world. For a bed at x 0 and 1, the cells at x 2, 3 and 4 become planks, wool and
// glass.
void protect_bed(std::string_view arena_id, std::string_view world, const dizeraz_api::TeamBed& bed,
                 const std::optional<dizeraz_api::ArenaBounds>& bounds,
                 std::span<const dizeraz_api::TeamSpawn> spawns,
                 std::span<const BlockPos> bed_blocks, DizerazApi& api,
                 plugin::ServerHandle& server) {
    std::set<BlockPos> visited{bed.foot, bed.head};
    std::vector<BlockPos> frontier{bed.foot, bed.head};
    // Nothing goes below the lower bed half, so the floor under the bed is left alone.
    const std::int32_t lowest = std::min(bed.foot.y, bed.head.y);
    const BlockState layers[3] = {BlockState::from_id_meta(5, 0), wool_state(bed.team),
                                  glass_state(bed.team)};
    constexpr std::int32_t dirs[6][3] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                         {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
    std::vector<plugin::BlockChange> placements;
    for (const BlockState layer : layers) {
        std::vector<BlockPos> next;
        for (const BlockPos& p : frontier) {
            for (const auto& d : dirs) {
                // The sums are 64-bit so that a step from INT32_MAX cannot overflow; the range
                // check below must come before the narrowing casts.
                const std::int64_t nx = std::int64_t{p.x} + d[0];
                const std::int64_t ny = std::int64_t{p.y} + d[1];
                const std::int64_t nz = std::int64_t{p.z} + d[2];
                if (ny < lowest || ny < 0 || ny > 255) continue;
                if (nx < INT32_MIN || nx > INT32_MAX || nz < INT32_MIN || nz > INT32_MAX) continue;
                if (!helpers::inside(bounds, nx, ny, nz)) continue;
                const BlockPos n{static_cast<std::int32_t>(nx), static_cast<std::int32_t>(ny),
                                 static_cast<std::int32_t>(nz)};
                // The list holds the beds of all teams, so a neighbouring bed is not built over
                // either.
                if (is_bed_block(n, bed_blocks)) continue;
                if (api.is_protected_placement(arena_id, n)) continue;
                if (near_spawn(n, spawns)) continue;
                // Two frontier blocks can share a neighbour. Recording it here places it once and
                // spares a second world read when it turns out to be solid.
                if (!visited.insert(n).second) continue;
                // Existing blocks stay, and since they do not join the next frontier, the layers
                // grow around them and not through them.
                if (!server.get_block_in(world, n).is_air()) continue;
                placements.push_back({n, layer});
                next.push_back(n);
            }
        }
        frontier = std::move(next);
    }
    if (placements.empty()) return;
    std::vector<BlockPos> positions;
    positions.reserve(placements.size());
    for (const auto& c : placements) positions.push_back(c.pos);
    // The order matters: the anticheat hears of the positions before the blocks change, and
    // DizEraz registers them only after the batch reports a result other than 0.
    server.notify_block_placed_for_anticheat(world, positions);
    if (server.set_blocks_batch(world, placements) == 0) return;
    api.register_placed_blocks_batch(arena_id, positions);
}

void on_game_start(const DzAddonsConfig& config, DizerazApi& api, plugin::ServerHandle& server,
                   std::string_view arena_id) {
    if (!is_rush_arena(config, api, arena_id)) return;
    auto arena = api.get_arena(arena_id);
    if (!arena) return;
    std::optional<std::string> world = api.arena_world(arena_id);
    for (const auto& team : arena->teams) {
        for (const auto* list : {&team.alive_players, &team.players}) {
            for (const Uuid& id : *list) {
                // The API's answer wins; otherwise the first player found online gives the world,
                // with living players tried before the full list.
                if (world) break;
                if (auto p = server.get_player(id)) world = p->world;
            }
        }
        if (world) break;
    }
    if (!world) return;
    const auto bounds = api.arena_bounds(arena_id);
    const auto spawns = api.arena_team_spawns(arena_id);
    const auto beds = api.arena_team_beds(arena_id);
    // Gathered in full before the first bed is walled, since each protect_bed call must know the
    // other teams' beds.
    std::vector<BlockPos> bed_blocks;
    for (const auto& b : beds) {
        bed_blocks.push_back(b.foot);
        bed_blocks.push_back(b.head);
    }
    for (const auto& bed : beds) {
        protect_bed(arena_id, *world, bed, bounds, spawns, bed_blocks, api, server);
        (void)api.set_team_forge_rates(arena_id, bed.team, rush_forge_rates);
        (void)api.set_team_upgrade_level(arena_id, bed.team, "iron_forge", 4);
    }
    // A limit of 0 drops the notice alone; walls and forges are already done.
    if (config.fast_bridge_max_blocks == 0) return;
    const types::ServerLanguage language = server.language();
    const auto line = types::ChatComponent::from_legacy_str(
        texts::text("rush.started").format(language, config.fast_bridge_max_blocks));
    const auto bar =
        types::ChatComponent::from_legacy_str(texts::text("rush.started_bar").in(language));
    // A player listed twice is told once.
    std::set<Uuid> told;
    for (const auto& team : arena->teams) {
        for (const Uuid& id : team.alive_players) {
            if (!told.insert(id).second) continue;
            (void)server.send_message(id, line);
            (void)server.send_action_bar(id, bar);
        }
    }
}

}  // namespace orvane::dzaddons::rush
