// Map changes spread over ticks: bridge eggs lay wool, pop-up towers rise
// three blocks a tick, sponges vanish when their time is up, and players'
// water runs down and out. Every write is in the block tracker first.
#include <algorithm>

#include "orvane/dizeraz/special_items/builders.hpp"
#include "support.hpp"
#include "tick_steps.hpp"

namespace orvane::dizeraz::arena_detail {

namespace {

// Advances the arena's bridge eggs, towers, sponges and water by one tick, each step returning at
// once when its own list is empty. Towers and water read the world block by block but gather their
// writes for one batch at the end, so a position chosen earlier in a call still reads as its old
// state until then. Eggs and towers both keep clear of players, using positions sampled once per
// call. Water feeds its own queue: each newly wet position is appended and spreads in a later run.
std::vector<Location> locations(const std::vector<Sampled>& sample) {
    std::vector<Location> out;
    out.reserve(sample.size());
    for (const Sampled& s : sample) out.push_back(s.at);
    return out;
}

bool inside_player(BlockPos b, const std::vector<Sampled>& sample) {
    for (const Sampled& s : sample) {
        const Location& p = s.at;
        if (b.x < p.x + 0.3 && b.x + 1 > p.x - 0.3 && b.y + 1 > p.y && b.y < p.y + 1.8 &&
            b.z < p.z + 0.3 && b.z + 1 > p.z - 0.3)
            return true;
    }
    return false;
}

bool is_water(types::BlockState s) {
    return s.id() == 8 || s.id() == 9;
}

}  // namespace

void tick_bridge_eggs_step(ArenaRuntime& a, plugin::ServerHandle& server) {
    if (a.bridge_eggs.empty()) return;
    // The guards hold spans into zones and players, so both must stay alive as locals until the
    // egg tick returns.
    const auto zones = a.protected_zones();
    const auto players = locations(sample_players(a, server));
    PlacementGuards guards;
    guards.bounds =
        std::pair{a.config.bounds_min.to_block_pos(), a.config.bounds_max.to_block_pos()};
    guards.protected_points = zones.first;
    guards.protected_positions = zones.second;
    guards.players = players;
    (void)tick_bridge_eggs_v2(server, a.config.world_name, a.bridge_eggs, guards, a.block_tracker);
}

void tick_popup_towers(ArenaRuntime& a, plugin::ServerHandle& server) {
    if (a.popup_towers.empty()) return;
    const std::string& world = a.config.world_name;
    const auto sample = sample_players(a, server);
    std::vector<plugin::BlockChange> writes;
    std::vector<BlockPos> placed;
    std::vector<Uuid> near;
    for (ActivePopupTower& t : a.popup_towers) {
        int count = 0;
        // Only placed blocks count towards the three. A refused position is popped for good and
        // costs nothing: two refusals followed by three free positions take five entries in one
        // tick.
        while (count < 3 && !t.block_queue.empty()) {
            const auto [pos, state] = t.block_queue.front();
            t.block_queue.pop_front();
            if (!a.is_within_bounds(pos) || a.is_in_protected_zone(pos) ||
                inside_player(pos, sample))
                continue;
            const types::BlockState now = server.get_block_in(world, pos);
            if (!now.is_air()) continue;
            a.block_tracker.record_change(pos, now, true);
            writes.push_back({pos, state});
            placed.push_back(pos);
            ++count;
        }
        // A tower that placed nothing this tick earns nobody nearby an exemption.
        if (count == 0) continue;
        for (const Sampled& s : sample) {
            const double dx = s.at.x - (t.base.x + 0.5);
            const double dy = s.at.y - (t.base.y + 0.5);
            const double dz = s.at.z - (t.base.z + 0.5);
            // Within 8 blocks of the base's centre (8 x 8 = 64); the search keeps a player near
            // two towers from being listed twice.
            if (dx * dx + dy * dy + dz * dz <= 64.0 &&
                std::ranges::find(near, s.uuid) == near.end())
                near.push_back(s.uuid);
        }
    }
    // Done before the early return, so a tower whose last positions were all refused is removed
    // too.
    std::erase_if(a.popup_towers, [](const ActivePopupTower& t) { return t.block_queue.empty(); });
    if (writes.empty()) return;
    server.set_blocks_batch(world, writes);
    server.notify_block_placed_for_anticheat(world, placed);
    // placed grows together with writes, so it cannot be empty here. One sound at the last block
    // serves all towers of this tick.
    const BlockPos& last = placed.back();
    server.play_sound_world(world, "mob.chicken.plop", last.x + 0.5, last.y + 0.5, last.z + 0.5,
                            0.8F, 1.2F);
    for (const Uuid& u : near) server.anticheat_movement_exempt_ticks(u, 8);
}

void tick_sponges(ArenaRuntime& a, plugin::ServerHandle& server) {
    if (a.sponges.empty()) return;
    std::vector<BlockPos> expired;
    std::erase_if(a.sponges, [&](auto& e) {
        // A counter of 3 goes to 2, then 1, and expires on the third call. Testing before the
        // decrement makes 0 expire at once instead of wrapping or going negative.
        if (e.second < 2) {
            expired.push_back(e.first);
            return true;
        }
        --e.second;
        return false;
    });
    const std::string& world = a.config.world_name;
    for (const BlockPos& p : expired) {
        const types::BlockState s = server.get_block_in(world, p);
        // Whatever has replaced the sponge in the meantime is left alone.
        if (s.id() != 19) continue;
        a.block_tracker.record_break(p, s);
        server.set_block_in(world, p, types::BlockState(0));
        server.spawn_particle(world, 0, p.x + 0.5, p.y + 0.5, p.z + 0.5, 0.4F, 0.4F, 0.4F, 0.04F,
                              10);
    }
}

void tick_water_spread(ArenaRuntime& a, plugin::ServerHandle& server) {
    if (a.water_queue.empty() || a.tick % 5 != 0) return;
    const std::string& world = a.config.world_name;
    std::vector<plugin::BlockChange> writes;
    auto open_for_water = [&](BlockPos p) {
        return a.is_within_bounds(p) && !a.is_in_protected_zone(p);
    };
    // The count is fixed before the loop, so entries appended below wait for a later run. Their
    // water is not in the world until the batch is written, and the is_water test would drop them
    // now.
    const std::size_t batch = std::min<std::size_t>(16, a.water_queue.size());
    for (std::size_t n = 0; n < batch; ++n) {
        const auto [p, level] = a.water_queue.front();
        a.water_queue.pop_front();
        // An entry whose water has since gone is dropped and spreads no further.
        if (!is_water(server.get_block_in(world, p))) continue;
        const BlockPos below = p.offset(0, -1, 0);
        const types::BlockState b = server.get_block_in(world, below);
        // Falling comes before spreading: with air below, nothing runs sideways, even when the
        // bounds, a protected zone or void_y forbid the fall.
        if (b.is_air()) {
            if (a.config.void_y <= below.y && open_for_water(below)) {
                a.block_tracker.record_change(below, b, false);
                a.water_flow[below] = 8;
                writes.push_back({below, types::BlockState(136)});
                // Queued at level 0, so water that lands spreads with its full reach again.
                a.water_queue.emplace_back(below, 0);
            }
            continue;
        }
        // Level 6 may still place a 7, and level 7 stops, so a run from level 0 reaches seven
        // blocks sideways. Water resting on water does not spread either.
        if (level > 6 || is_water(b)) continue;
        const std::uint8_t next = static_cast<std::uint8_t>(level + 1);
        for (const BlockPos q :
             {p.offset(0, 0, -1), p.offset(0, 0, 1), p.offset(-1, 0, 0), p.offset(1, 0, 0)}) {
            if (!open_for_water(q)) continue;
            const types::BlockState n2 = server.get_block_in(world, q);
            if (n2.id() == 8) {
                // Falling water (bit 8) stays, and other flowing water gives way only to a lower
                // level: a 3 replaces a 5, but not a 3 or a 2. Without this, neighbours would keep
                // requeueing each other.
                if ((n2.metadata() & 8) != 0 || next >= n2.metadata()) continue;
            } else if (!n2.is_air()) {
                continue;
            }
            a.block_tracker.record_change(q, n2, false);
            a.water_flow[q] = next;
            writes.push_back({q, types::BlockState::from_id_meta(8, next)});
            a.water_queue.emplace_back(q, next);
        }
    }
    if (!writes.empty()) server.set_blocks_batch(world, writes);
}

}  // namespace orvane::dizeraz::arena_detail
