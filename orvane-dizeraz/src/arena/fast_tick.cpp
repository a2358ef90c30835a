// The arena's per-tick logic: player timers, the respawn countdown and the
// respawn itself, then what special items set in motion, compasses and traps,
// reconnect deadlines and overridden forges.
#include <algorithm>

#include "orvane/dizeraz/shop/purchase.hpp"
#include "support.hpp"
#include "texts.hpp"
#include "tick_steps.hpp"

namespace orvane::dizeraz {

using namespace arena_detail;

namespace {

// Ids whose countdown has run out are only collected here. tick_fast respawns them once this loop
// has finished walking the player map.
void player_timers(ArenaRuntime& a, plugin::ServerHandle& server, std::vector<Uuid>& respawns) {
    for (auto& [u, p] : a.players) {
        if (p.trap_immunity_ticks > 0) --p.trap_immunity_ticks;
        if (p.spawn_protection_ticks > 0) --p.spawn_protection_ticks;
        // Zero before the decrement means the player is not invisible. The middle branch is
        // therefore reached only on the tick that takes the timer from 1 to 0, so the effect and
        // the hidden state are lifted once.
        if (p.invisibility_ticks == 0) {
            p.last_footstep.reset();
        } else if (--p.invisibility_ticks == 0) {
            p.last_footstep.reset();
            server.remove_potion_effect(u, 14);
            server.set_invisible(u, false);
        } else if (a.tick % 6 == 0 && p.alive && !p.eliminated) {
            const auto snap = server.get_player(u);
            if (snap && snap->world == a.config.world_name) {
                const auto& l = snap->location;
                const auto old = p.last_footstep;
                // The new sample is stored even when no particle follows, so the next comparison
                // covers just the last interval and not the whole way since the last visible step.
                p.last_footstep = std::array<double, 3>{l.x, l.y, l.z};
                if (old) {
                    const double dx = l.x - (*old)[0];
                    const double dz = l.z - (*old)[2];
                    // 0.0025 is 0.05 squared, so a player must have moved more than 0.05 blocks
                    // horizontally between samples. A step of 0.03 by 0.04 gives exactly 0.0025
                    // and leaves no trace; height is ignored.
                    if (dx * dx + dz * dz > 0.0025 && l.on_ground &&
                        !server.is_player_sneaking(u) && server.get_player(u))
                        server.spawn_particle(a.config.world_name, 28, l.x, l.y + 0.05, l.z, 0.15F,
                                              0.0F, 0.15F, 0.0F, 1);
                }
            }
        }
        if (!p.respawning) continue;
        // A countdown of 60 shows 3, 2 and 1 at the values 60, 40 and 20, reaches zero on the
        // sixtieth pass, and the respawn is queued on the pass after that.
        if (p.respawn_ticks > 0) {
            if (p.respawn_ticks % 20 == 0 && !p.rejoined) {
                const types::ServerLanguage language = server.language();
                const std::uint64_t secs = std::max<std::uint64_t>(p.respawn_ticks / 20, 1);
                const std::string sub =
                    secs == 1
                        ? std::string(texts::text("arena.fast_tick.respawn_in_one").in(language))
                        : texts::text("arena.fast_tick.respawn_in").format(language, secs);
                (void)server.send_title(
                    u,
                    colored(std::string(texts::text("arena.fast_tick.you_died").in(language)),
                            types::ChatColor::Red, true),
                    legacy(sub), 0, 25, 5);
            }
            --p.respawn_ticks;
        } else {
            respawns.push_back(u);
        }
    }
}

// A player without a team counts as Red. If that colour has no entry in the team map, the waiting
// lobby, default levels and no miner effect are used instead.
void respawn(ArenaRuntime& a, const Uuid& u, plugin::ServerHandle& server) {
    auto it = a.players.find(u);
    if (it == a.players.end()) return;
    MatchPlayerState& p = it->second;
    p.respawning = false;
    p.rejoined = false;
    p.alive = true;
    p.eliminated = false;
    p.spawn_protection_ticks = 40;
    const TeamColor color = p.team.value_or(TeamColor::Red);
    types::Location at = a.config.waiting_lobby.to_location();
    shop::TeamLevels levels;
    std::uint8_t miner = 0;
    if (const auto t = a.teams.find(color); t != a.teams.end()) {
        at = t->second.spawn;
        levels.sharpness = t->second.upgrades.sharpness ? 1 : 0;
        levels.protection = t->second.upgrades.armor_level;
        miner = t->second.upgrades.miner_level;
    }
    // The inventory has to be emptied before the kit is granted below, or the new kit would be
    // wiped with the old items.
    a.force_close_and_clear_inventory(u, server);
    a.placement_invalidations.push_back(u);
    // Set before the teleport so that the sudden change of position already falls within the
    // exempt period.
    server.anticheat_exempt_ticks(u, 40);
    (void)server.teleport_player(u, at);
    (void)server.set_gamemode(u, types::GameMode::Survival);
    server.set_health(u, 20.0F, 20);
    shop::grant_spawn_kit_with_upgrades(server, u, color, p.gear, levels);
    // Effect strength counts from zero, so miner level 2 passes 1, which is Haste II. 72000 ticks
    // last an hour at 20 ticks a second.
    if (miner > 0) server.add_potion_effect(u, 3, static_cast<std::int8_t>(miner - 1), 72000);
    a.pending_effects.emplace_back(
        FirePlayerRespawn{{.arena_id = a.config.id, .location = at, .player = u, .team = color}});
}

// Expired slots are moved out of the map first and evicted afterwards, so the map is not being
// iterated during eviction and the emptiness test below counts only players who can still return.
void reconnect_expiry(ArenaRuntime& a, const ArenaContext& ctx) {
    std::vector<std::pair<Uuid, DisconnectedPlayer>> expired;
    for (auto it = a.disconnected.begin(); it != a.disconnected.end();) {
        // The deadline tick itself still counts as in time: a deadline of 500 expires at tick 501.
        if (it->second.rejoin_deadline_tick < a.tick) {
            expired.emplace_back(it->first, std::move(it->second));
            it = a.disconnected.erase(it);
        } else {
            ++it;
        }
    }
    if (expired.empty()) return;
    std::vector<TeamColor> teams;
    for (const auto& [u, slot] : expired) {
        a.assignments_dirty = true;
        a.snapshot_dirty = true;
        a.evict_disconnected_player(u, slot, ctx);
        // Two expired players of one team add it once, so its elimination is tried a single time.
        if (slot.team && std::ranges::find(teams, *slot.team) == teams.end())
            teams.push_back(*slot.team);
    }
    if (a.state != ArenaState::Playing) return;
    // With nobody playing and nobody able to return, the match is finished directly, without going
    // through the teams one by one.
    if (a.players.empty() && a.disconnected.empty()) {
        a.finish_match(std::nullopt, ctx);
        return;
    }
    bool any = false;
    // The state is read again for each team because an earlier elimination may have ended the
    // match. The call stands left of the || so that it still runs when an earlier team has already
    // set the flag.
    for (TeamColor c : teams)
        if (a.state == ArenaState::Playing) any = a.eliminate_team_if_empty(c, ctx) || any;
    if (any && a.state == ArenaState::Playing) a.check_victory_after_elimination(ctx);
}

// Handles only living teams that carry their own forge rates. Drops are appended to the output
// list for the caller to spawn; nothing is placed in the world here.
void override_forges(ArenaRuntime& a, plugin::ServerHandle& server,
                     std::vector<PendingGeneratorSpawn>& out) {
    for (auto& [c, t] : a.teams) {
        if (t.eliminated || !t.forge_rates_override) continue;
        const auto& o = *t.forge_rates_override;
        auto run = [&](std::uint64_t& counter, std::uint64_t period, std::int8_t amount,
                       std::int8_t cap, std::int16_t id, std::uint8_t kind) {
            if (amount <= 0 || cap <= 0) return;
            // A period of 20 yields a drop on every twentieth call, and a period of 0 is treated
            // as 1. The counter stands still while the amount or cap is not positive.
            if (++counter < std::max<std::uint64_t>(period, 1)) return;
            // Reset before the cap is looked at, so a full forge skips this drop and waits a whole
            // period instead of dropping as soon as an item is picked up.
            counter = 0;
            const std::uint32_t n =
                server.count_dropped_items_near(a.config.world_name, t.forge, 3.0, id);
            if (n >= static_cast<std::uint32_t>(cap)) return;
            types::ItemStack item;
            item.item_id = id;
            // The drop is cut to the room left: with amount 4, cap 48 and 46 items lying near, 2
            // are queued. The return above keeps the subtraction from wrapping below zero.
            item.count = static_cast<std::int8_t>(std::min<std::uint32_t>(
                static_cast<std::uint32_t>(amount), static_cast<std::uint32_t>(cap) - n));
            out.push_back(PendingGeneratorSpawn{a.config.id, a.config.world_name, item, t.forge,
                                                kind, t.color});
        };
        run(t.override_iron_ticks, o.iron_period_ticks, o.iron_amount, o.iron_cap, 265, 0);
        run(t.override_gold_ticks, o.gold_period_ticks, o.gold_amount, o.gold_cap, 266, 1);
        if (o.emerald_period_ticks)
            run(t.override_emerald_ticks, *o.emerald_period_ticks, o.emerald_amount, o.emerald_cap,
                388, 2);
    }
}

}  // namespace

// The tick count and the idle reset happen in any state; everything after them needs a match in
// play. Respawns come before the item steps, so those already see the revived players. Trap
// triggers and forge drops are handed back in the result.
FastTickResult ArenaRuntime::tick_fast(const ArenaContext& ctx) {
    FastTickResult result;
    tick = sat_add(tick, 1);
    idle_ticks = 0;
    if (state != ArenaState::Playing) return result;
    plugin::ServerHandle& server = ctx.srv();
    std::vector<Uuid> respawns;
    player_timers(*this, server, respawns);
    if (!respawns.empty()) snapshot_dirty = true;
    for (const Uuid& u : respawns) respawn(*this, u, server);
    tick_fireballs(*this, server);
    tick_tnt(*this, server);
    tick_ender_pearls(*this, server);
    tick_bridge_eggs_step(*this, server);
    tick_popup_towers(*this, server);
    tick_sponges(*this, server);
    tick_water_spread(*this, server);
    tick_bedbug_snowballs(*this, server);
    tick_arena_mobs(*this, server);
    tick_dragons(*this, server);
    tick_compass_trackers(*this, server);
    detect_traps(*this, server, result.trap_triggers);
    reconnect_expiry(*this, ctx);
    override_forges(*this, server, result.generator_spawns);
    return result;
}

}  // namespace orvane::dizeraz
