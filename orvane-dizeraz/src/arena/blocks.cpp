// Which blocks a player may break and place during a match, the protected
// zones, the register of player-placed blocks and unfed water.
#include <algorithm>
#include <deque>
#include <limits>

#include "support.hpp"
#include "texts.hpp"

namespace orvane::dizeraz {

using namespace arena_detail;

namespace {

// Adds 0.5 on each axis so that distances run from the middle of a block instead of its corner:
// block (3, 64, -2) gives (3.5, 64.5, -1.5).
types::Location centre_of(BlockPos p) {
    return {p.x + 0.5, p.y + 0.5, p.z + 0.5, 0.0F, 0.0F, true};
}

double dist2(const types::Location& a, const types::Location& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

void refuse(plugin::ServerHandle& server, const Uuid& player, types::LocalText text) {
    (void)server.send_message(
        player, colored(std::string(text.in(server.language())), types::ChatColor::Red));
}

// The block id sits above the low four bits of raw(), so the range covers ids 8 and 9 with every
// low value: 8 * 16 = 128 and 9 * 16 + 15 = 159.
bool is_water(types::BlockState s) {
    return s.raw() >= 128 && s.raw() <= 159;
}

// Stops at the ends of the integer range, since signed overflow is undefined. At an end it returns
// v itself, which the search in drain_unfed_water then skips as already visited.
std::int32_t step(std::int32_t v, int d) {
    if (d > 0 && v == std::numeric_limits<std::int32_t>::max()) return v;
    if (d < 0 && v == std::numeric_limits<std::int32_t>::min()) return v;
    return v + d;
}

}  // namespace

// Only decides and changes no arena state; an allowed break is recorded later by
// commit_block_break. Beds are tested before the register, so an enemy bed can be broken although
// no player placed it.
BlockBreakPlan ArenaRuntime::prepare_block_break(const Uuid& player, BlockPos pos,
                                                 types::BlockState block,
                                                 plugin::ServerHandle& server) const {
    if (state != ArenaState::Playing || spectators.contains(player)) return BreakDeny{};
    const auto it = players.find(player);
    if (it == players.end() || !it->second.alive || it->second.eliminated) return BreakDeny{};
    const MatchPlayerState& p = it->second;
    for (const auto& [c, t] : teams) {
        if (!t.bed_alive || (t.bed_foot != pos && t.bed_head != pos)) continue;
        // An empty team equals no colour, so a player without a team is not stopped here.
        if (p.team == c) {
            refuse(server, player, texts::text("arena.blocks.you_can_t_destroy"));
            return BreakDeny{};
        }
        // The event is only filled in. It travels in the plan together with the bed's colour, and
        // the caller takes it from there.
        dizeraz_api::DizerazBedBreakEvent ev;
        ev.arena_id = config.id;
        ev.player_name = p.name;
        ev.player = player;
        ev.bed_team = c;
        ev.breaker_team = p.team;
        return BreakBed{std::move(ev), c};
    }
    if (block_tracker.is_player_placed(pos)) return BreakAllow{pos, block};
    refuse(server, player, texts::text("arena.blocks.you_can_only_break"));
    return BreakDeny{};
}

void ArenaRuntime::commit_block_break(const BreakAllow& plan) {
    block_tracker.record_break(plan.pos, plan.state);
    // A broken block must also leave the sponge list, or an entry would remain for a position that
    // no longer holds it.
    std::erase_if(sponges, [&](const auto& s) { return s.first == plan.pos; });
}

BlockPlacePlan ArenaRuntime::prepare_block_place(const Uuid& player, BlockPos pos,
                                                 types::BlockState block,
                                                 plugin::ServerHandle& server) const {
    if (state != ArenaState::Playing || spectators.contains(player)) return PlaceDeny{};
    const auto it = players.find(player);
    if (it == players.end() || !it->second.alive || it->second.eliminated) return PlaceDeny{};
    if (!is_within_bounds(pos)) {
        refuse(server, player, texts::text("arena.place_outside_bounds"));
        return PlaceDeny{};
    }
    if (is_in_protected_zone(pos)) {
        refuse(server, player, texts::text("arena.place_near_protected"));
        return PlaceDeny{};
    }
    // Read while the old block is still in the world, because the plan has to carry it to the
    // commit, which records it as the previous state.
    const types::BlockState previous = server.get_block_in(config.world_name, pos);
    using dizeraz_api::SpecialItemKind;
    // The shift drops the low four bits and leaves the block id, so all variants of an id take the
    // same branch.
    switch (block.raw() >> 4) {
        case 19:
            return PlaceSpecial{SpecialItemKind::Sponge, previous, pos, centre_of(pos)};
        case 46:
            return PlaceSpecial{SpecialItemKind::Tnt, previous, pos, centre_of(pos)};
        case 54:
            return PlaceSpecial{SpecialItemKind::PopupTower, previous, pos, centre_of(pos)};
        default:
            return PlaceAllow{pos, previous};
    }
}

void ArenaRuntime::commit_block_place(const PlaceAllow& plan, plugin::ServerHandle& server) {
    block_tracker.record_change(plan.pos, plan.previous, true);
    // Two separate statements on purpose: joined in one || expression, a hit in the first set
    // would skip the erase in the second. A block put into registered water may cut off the flow
    // behind it, hence the drain.
    const bool was_source = water_sources.erase(plan.pos) == 1;
    const bool was_flow = water_flow.erase(plan.pos) == 1;
    if (was_source || was_flow) drain_unfed_water(server);
}

// Both corners belong to the arena, so a block exactly on bounds_min or bounds_max is still
// inside.
bool ArenaRuntime::is_within_bounds(BlockPos p) const {
    const auto& lo = config.bounds_min;
    const auto& hi = config.bounds_max;
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

// The limits are squares: 4.0 keeps two blocks around spawn and forge, 2.25 keeps one and a half
// around NPCs and generators. A bed counts only while it is alive.
bool ArenaRuntime::is_in_protected_zone(BlockPos pos) const {
    const types::Location c = centre_of(pos);
    for (const auto& [color, t] : teams) {
        if (t.bed_alive && (t.bed_foot == pos || t.bed_head == pos)) return true;
        if (dist2(c, t.spawn) <= 4.0 || dist2(c, t.forge) <= 4.0) return true;
        // Each place is copied so that it can be raised by one and tested again, which covers the
        // upper body. With an NPC at y 64, the block at y 66 right above has its centre 2.5 from
        // the feet but 1.5 from the raised point, so it is refused.
        for (types::Location npc : {t.shop_npc, t.upgrade_npc}) {
            if (dist2(c, npc) <= 2.25) return true;
            npc.y += 1.0;
            if (dist2(c, npc) <= 2.25) return true;
        }
    }
    return std::ranges::any_of(generators,
                               [&](const auto& g) { return dist2(c, g.location) <= 2.25; });
}

bool ArenaRuntime::is_protected_placement(BlockPos pos) const {
    return !is_within_bounds(pos) || is_in_protected_zone(pos);
}

// The first list holds points, the second exact bed blocks. The points come without the radius
// that is_in_protected_zone applies to each kind.
std::pair<std::vector<types::Location>, std::vector<BlockPos>> ArenaRuntime::protected_zones()
    const {
    std::pair<std::vector<types::Location>, std::vector<BlockPos>> out;
    for (const auto& [c, t] : teams) {
        out.first.insert(out.first.end(), {t.spawn, t.forge, t.shop_npc, t.upgrade_npc});
        if (t.bed_alive) out.second.insert(out.second.end(), {t.bed_foot, t.bed_head});
    }
    for (const auto& g : generators) out.first.push_back(g.location);
    return out;
}

bool ArenaRuntime::is_player_placed_block(BlockPos pos) const {
    return block_tracker.is_player_placed(pos);
}

// There is no server to ask here, so state 0 is recorded as what was there before, and the water
// sets stay as they are.
bool ArenaRuntime::register_placed_block(BlockPos pos) {
    block_tracker.record_change(pos, types::BlockState(0), true);
    return true;
}

void ArenaRuntime::register_placed_block_in_world(BlockPos pos, plugin::ServerHandle& server) {
    const types::BlockState now = server.get_block_in(config.world_name, pos);
    const int id = now.raw() >> 4;
    // Only a state with one of these ids is kept as the previous one. For anything else 0 is
    // recorded, as the block read here may already be the newly placed one.
    const bool soft = id == 0 || (id >= 8 && id <= 11) || id == 31 || id == 32 || id == 51 ||
                      id == 78 || id == 106;
    block_tracker.record_change(pos, soft ? now : types::BlockState(0), true);
    const bool was_source = water_sources.erase(pos) == 1;
    const bool was_flow = water_flow.erase(pos) == 1;
    if (was_source || was_flow) drain_unfed_water(server);
}

bool ArenaRuntime::is_container_block(BlockPos pos, plugin::ServerHandle& server) const {
    const int id = server.get_block_in(config.world_name, pos).raw() >> 4;
    return id == 54 || id == 146 || id == 130;
}

// A breadth-first search from the sources marks all flow that is still fed, then the rest is
// removed. With a source at x 0 and flow at x 1 and 2, a block placed at x 1 leaves x 2 unreached,
// so x 2 is drained.
void ArenaRuntime::drain_unfed_water(plugin::ServerHandle& server) {
    const std::string& world = config.world_name;
    std::unordered_set<BlockPos> visited;
    std::deque<BlockPos> queue;
    // A source whose block is no longer water in the world feeds nothing and does not start a
    // search.
    for (const BlockPos& s : water_sources)
        if (is_water(server.get_block_in(world, s)) && visited.insert(s).second) queue.push_back(s);
    while (!queue.empty()) {
        const BlockPos p = queue.front();
        queue.pop_front();
        // Down and the four sides, but not up, so water does not feed a cell above itself.
        const std::array<BlockPos, 5> next{
            BlockPos{p.x, step(p.y, -1), p.z}, BlockPos{p.x, p.y, step(p.z, -1)},
            BlockPos{p.x, p.y, step(p.z, 1)}, BlockPos{step(p.x, 1), p.y, p.z},
            BlockPos{step(p.x, -1), p.y, p.z}};
        for (const BlockPos& n : next)
            if (water_flow.contains(n) && visited.insert(n).second) queue.push_back(n);
    }
    std::vector<BlockPos> unfed;
    // Unfed cells leave the register even if the world no longer shows water there; the loop below
    // decides which of them are also cleared in the world.
    std::erase_if(water_flow, [&](const auto& kv) {
        if (visited.contains(kv.first)) return false;
        unfed.push_back(kv.first);
        return true;
    });
    std::vector<plugin::BlockChange> batch;
    for (const BlockPos& p : unfed) {
        const types::BlockState now = server.get_block_in(world, p);
        // Something else may have taken the cell since, and that block must not be wiped out.
        if (!is_water(now)) continue;
        block_tracker.record_break(p, now);
        batch.push_back({p, types::BlockState(0)});
    }
    if (!batch.empty()) (void)server.set_blocks_batch(world, batch);
}

}  // namespace orvane::dizeraz
