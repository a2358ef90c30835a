// Leaving an arena, reconnect slots, rejoining, the final clean-up of a slot
// and the move back to the lobby.
#include <algorithm>

#include "orvane/dizeraz/arena/second_tick.hpp"
#include "orvane/dizeraz/shop/currency.hpp"
#include "support.hpp"
#include "texts.hpp"

namespace orvane::dizeraz {

using namespace arena_detail;

namespace {

std::string slot_expired(bool en) {
    const types::ServerLanguage language = texts::language_of(en);
    return std::string(texts::text("arena.leave.your_reconnect_window_has").in(language));
}
std::string bed_gone(bool en) {
    const types::ServerLanguage language = texts::language_of(en);
    return std::string(texts::text("arena.leave.your_bed_has_been").in(language));
}
std::string no_slot(bool en) {
    const types::ServerLanguage language = texts::language_of(en);
    return std::string(texts::text("arena.leave.no_active_reconnect_slot").in(language));
}
std::string not_running(const ArenaRuntime& a, bool en) {
    const types::ServerLanguage language = texts::language_of(en);
    return texts::text("arena.leave.arena_is_not_currently").format(language, a.config.id);
}

}  // namespace

// The predicate also despawns each matching pearl before its record is dropped. A pearl with
// entity id 0 has nothing to despawn, so only the record goes.
void ArenaRuntime::clear_player_pearls(const Uuid& player, plugin::ServerHandle& server) {
    std::erase_if(ender_pearls, [&](const ActiveEnderPearl& p) {
        if (p.owner != player) return false;
        if (p.entity_id.raw() != 0) server.despawn_entity(config.world_name, p.entity_id);
        return true;
    });
}

// If the lobby world reports no spawn, a fixed position is used, so the player is sent out in any
// case. Unlike moves into the arena, this one sets no expected_arena.
void ArenaRuntime::queue_send_to_lobby(const Uuid& player, const ArenaContext& ctx) {
    const std::string& lobby = ctx.settings().lobby_world;
    PlacePlayer move;
    move.world = lobby;
    move.location = ctx.srv().world_spawn_location(lobby).value_or(
        types::Location{0.5, 65.0, 0.5, 180.0F, 0.0F, true});
    move.player = player;
    move.clear_inventory = true;
    move.gamemode = types::GameMode::Adventure;
    pending_effects.emplace_back(std::move(move));
}

// Handles three cases: a pure spectator, someone who is not in the arena at all, and a player. A
// player who drops out of a running match while their bed stands is turned into a reconnect slot;
// other players leave for good. disconnected_flag means the connection is gone, so no move to the
// lobby is queued.
void ArenaRuntime::leave_player(const Uuid& player, bool disconnected_flag,
                                const ArenaContext& ctx) {
    plugin::ServerHandle& server = ctx.srv();
    const auto& global = ctx.settings();
    clear_player_pearls(player, server);
    {
        // The sidebar cache is shared behind its own mutex, so the lock covers just this erase and
        // is released before any other work.
        common::MutexLock lock(sidebar_cache->mutex);
        sidebar_cache->sent.erase(player);
    }

    const bool was_spectator = spectators.erase(player) == 1;
    auto it = players.find(player);
    // Requires the absence of a player record: someone in both tables goes through the full player
    // path below, so kills, losses and team elimination are still worked out.
    if (was_spectator && it == players.end()) {
        assignments_dirty = true;
        snapshot_dirty = true;
        force_close_and_clear_inventory(player, server);
        pending_effects.emplace_back(
            FirePlayerLeaveArena{{.arena_id = config.id, .player = player, .spectating = true}});
        if (const auto snap = server.get_player(player)) {
            remove_player_tablist_entries(player, snap->name, std::nullopt, server);
            clear_effects(server, player);
            server.set_invisible(player, false);
            server.clear_sidebar_scoreboard(player);
        }
        if (!disconnected_flag) queue_send_to_lobby(player, ctx);
        return;
    }
    // Not a member, so no event is fired and no table is marked dirty; just the inventory and open
    // windows are cleaned up.
    if (it == players.end()) {
        force_close_and_clear_inventory(player, server);
        return;
    }
    // The record is taken out of the table first, so each later check on players already sees the
    // arena without the leaver. The team check near the end depends on this.
    MatchPlayerState leaver = std::move(it->second);
    players.erase(it);
    assignments_dirty = true;
    snapshot_dirty = true;

    const TeamRuntime* team = nullptr;
    if (leaver.team)
        if (auto t = teams.find(*leaver.team); t != teams.end()) team = &t->second;
    // A leave is not final in one case: the connection dropped while the team's bed stood. Leaving
    // on purpose is final even with a standing bed, and so is leaving without a team.
    const bool final_leave = !team || !team->bed_alive || !disconnected_flag;
    const bool in_match = state == ArenaState::Playing && !leaver.eliminated;

    // Dropping out shortly after being hit counts as a death, so a fight cannot be escaped by
    // leaving.
    if (leaver.alive && in_match && leaver.last_attacker) {
        const auto [attacker, hit_tick] = *leaver.last_attacker;
        // Guards the unsigned subtraction: a hit tick equal to or above the current one gives age
        // 0 instead of wrapping to a huge value.
        const std::uint64_t age = tick > hit_tick ? tick - hit_tick : 0;
        // Ticks run at 20 a second, so a credit window of 10 seconds accepts a hit up to 200 ticks
        // old, that one included.
        if (age <= sat_mul(global.kill_credit_seconds, 20)) {
            // The attacker must still be a player here to get anything. A leaver recorded as their
            // own attacker finds nobody, as their record is already gone.
            if (auto a = players.find(attacker); a != players.end()) {
                // Must stay ahead of the inventory clear further down, which would leave nothing
                // to hand over.
                transfer_kill_loot_and_ding(player, attacker, server);
                MatchPlayerState& killer = a->second;
                if (final_leave)
                    killer.final_kills = sat_inc(killer.final_kills);
                else
                    killer.kills = sat_inc(killer.kills);
                const auto& r = global.rewards;
                // The match counters on killer and the stored statistics are separate and both
                // have to be raised. The same final_leave decides which pair of counters and which
                // reward is used.
                change_stats(ctx, attacker, killer.name, [&](dizeraz_api::DizerazPlayerStats& s) {
                    if (final_leave) {
                        ++s.final_kills;
                        s.coins = sat_add(s.coins, r.final_kill_coins);
                        s.add_xp(r.final_kill_xp);
                    } else {
                        ++s.kills;
                        s.coins = sat_add(s.coins, r.kill_coins);
                        s.add_xp(r.kill_xp);
                    }
                });
                pending_effects.emplace_back(FirePlayerKill{{
                    .arena_id = config.id,
                    .victim_name = leaver.name,
                    .killer_name = killer.name,
                    .victim = player,
                    .killer = attacker,
                    .final_kill = final_leave,
                    .victim_team = leaver.team.value_or(TeamColor::Red),
                    .killer_team = killer.team,
                    .cause = dizeraz_api::KillCause::Disconnect,
                }});
                broadcast_arena_chat(
                    server, legacy(format_death_message(
                                leaver.name, leaver.team, killer.name, killer.team,
                                dizeraz_api::KillCause::Disconnect, final_leave, ctx.english())));
            }
            // The death is booked even if the attacker has left the arena since, because the
            // credit window alone decides it.
            change_stats(ctx, player, leaver.name, [&](dizeraz_api::DizerazPlayerStats& s) {
                ++s.deaths;
                if (final_leave) ++s.final_deaths;
            });
        }
    }

    force_close_and_clear_inventory(player, server);
    // The flag inside leaver is updated by this call and copied into the slot below, so a loss
    // stays booked once across a reconnect.
    if (state == ArenaState::Playing && (final_leave || leaver.eliminated))
        record_player_loss_once(player, leaver.name, leaver.loss_recorded, ctx);

    // The reconnect case. It returns before the ender chest is cleared and before the team check,
    // because the player is expected back: the slot keeps their team in the match until the
    // deadline passes or the bed falls.
    if (in_match && disconnected_flag && team && team->bed_alive) {
        remove_player_tablist_entries(player, leaver.name, leaver.team, server);
        clear_effects(server, player);
        server.set_invisible(player, false);
        DisconnectedPlayer slot;
        slot.arena_id = config.id;
        slot.name = leaver.name;
        // A grace of 60 seconds at tick 5000 gives a deadline of 5000 + 60 * 20 = 6200; the player
        // may still return at tick 6200 itself.
        slot.rejoin_deadline_tick = sat_add(tick, sat_mul(global.reconnect_grace_seconds, 20));
        slot.gear = leaver.gear;
        slot.kills = leaver.kills;
        slot.final_kills = leaver.final_kills;
        slot.beds_broken = leaver.beds_broken;
        slot.loss_recorded = leaver.loss_recorded;
        // Remembered because commit_rejoin lowers the tool tiers only of someone who was alive
        // when they dropped.
        slot.was_alive = leaver.alive;
        slot.team = leaver.team;
        disconnected.insert_or_assign(player, std::move(slot));
        pending_effects.emplace_back(
            FirePlayerLeaveArena{{.arena_id = config.id, .player = player, .spectating = false}});
        return;
    }

    pending_effects.emplace_back(FirePlayerLeaveArena{
        {.arena_id = config.id, .player = player, .spectating = leaver.eliminated}});
    remove_player_tablist_entries(player, leaver.name, leaver.team, server);
    clear_effects(server, player);
    server.set_invisible(player, false);
    server.clear_sidebar_scoreboard(player);
    server.clear_player_ender_chest(player);
    if (!disconnected_flag) queue_send_to_lobby(player, ctx);

    // The same floor of two as in commit_join. With min_players 4, going from 4 to 3 players
    // cancels the countdown, and a later join can start it afresh.
    if (state == ArenaState::Starting &&
        players.size() < std::max<std::uint64_t>(config.min_players, 2)) {
        countdown.reset();
        set_state(ArenaState::Waiting);
    }
    if (state == ArenaState::Playing) {
        // An eliminated leaver no longer held the team in the match, so their departure cannot
        // knock it out.
        if (leaver.team && !leaver.eliminated) {
            // With no players and no slots left there is nobody who could win, so the match ends
            // as a draw without running the elimination first.
            if (players.empty() && disconnected.empty())
                finish_match(std::nullopt, ctx);
            else if (eliminate_team_if_empty(*leaver.team, ctx))
                check_victory_after_elimination(ctx);
        }
        // Covers what the branch above leaves open: an eliminated or teamless leaver was the last
        // one, or the elimination evicted the last slots. The state is tested again because the
        // victory check may already have ended the match.
        if (players.empty() && disconnected.empty() && state == ArenaState::Playing)
            finish_match(std::nullopt, ctx);
    }
}

// Checks without using up the slot, so a refusal here costs the player nothing. commit_rejoin
// tests the same rules again when the player actually returns.
common::Result<TeamColor> ArenaRuntime::prepare_rejoin(const Uuid& player, bool en) const {
    if (state != ArenaState::Playing) return common::fail(not_running(*this, en));
    const auto it = disconnected.find(player);
    if (it == disconnected.end()) return common::fail(no_slot(en));
    if (it->second.rejoin_deadline_tick < tick) return common::fail(slot_expired(en));
    // A slot without a team is treated like a lost bed. Getting past the next line therefore
    // proves that the slot has a team, which makes the final dereference valid.
    const auto t = it->second.team ? teams.find(*it->second.team) : teams.end();
    if (t == teams.end() || !t->second.bed_alive) return common::fail(bed_gone(en));
    return *it->second.team;
}

common::Result<void> ArenaRuntime::commit_rejoin(const Uuid& player, std::string name,
                                                 const ArenaContext& ctx) {
    plugin::ServerHandle& server = ctx.srv();
    const bool en = ctx.english();
    const types::ServerLanguage language = ctx.srv().language();
    if (!server.get_player(player))
        return common::fail(texts::text("arena.offline_cannot_rejoin").format(language, config.id));
    if (state != ArenaState::Playing) return common::fail(not_running(*this, en));
    // From here on the slot is used up, whether or not the rejoin succeeds. The online and state
    // checks come earlier so that failing them leaves the slot in place.
    auto node = disconnected.extract(player);
    if (node.empty()) return common::fail(no_slot(en));
    DisconnectedPlayer slot = std::move(node.mapped());
    assignments_dirty = true;
    snapshot_dirty = true;

    const bool expired = slot.rejoin_deadline_tick < tick;
    const auto t = slot.team ? teams.find(*slot.team) : teams.end();
    // Too late or without a bed, the player is out for good: the loss is booked, and since this
    // slot may have been the last thing holding the team or the match open, both are checked at
    // once. The extract above makes those emptiness tests come out right.
    if (expired || t == teams.end() || !t->second.bed_alive) {
        evict_disconnected_player(player, slot, ctx);
        if (state == ArenaState::Playing) {
            if (disconnected.empty() && players.empty())
                finish_match(std::nullopt, ctx);
            else if (slot.team && eliminate_team_if_empty(*slot.team, ctx))
                check_victory_after_elimination(ctx);
        }
        return common::fail(expired ? slot_expired(en) : bed_gone(en));
    }

    const types::Location target = t->second.spawn;
    PermanentGear gear = slot.gear;
    // Dropping out alive costs one tier of each tool, but not the last one: a tier 3 pickaxe comes
    // back as 2, a tier 1 stays 1 and a missing tool at 0 stays 0.
    if (slot.was_alive) {
        if (gear.pickaxe_tier > 1) --gear.pickaxe_tier;
        if (gear.axe_tier > 1) --gear.axe_tier;
    }
    force_close_and_clear_inventory(player, server);
    clear_effects(server, player);
    server.set_invisible(player, false);
    idle_ticks = 0;

    // The fresh record starts as a respawning player, and the match counters are copied over from
    // the slot. Leaving out loss_recorded would allow the same loss to be booked twice.
    MatchPlayerState p = MatchPlayerState::joining(player, std::move(name));
    p.alive = false;
    p.respawning = true;
    p.rejoined = true;
    p.respawn_ticks = sat_mul(ctx.settings().respawn_seconds, 20);
    p.team = slot.team;
    p.kills = slot.kills;
    p.final_kills = slot.final_kills;
    p.beds_broken = slot.beds_broken;
    p.loss_recorded = slot.loss_recorded;
    p.gear = gear;
    players.insert_or_assign(player, std::move(p));
    refresh_tablist(server);

    (void)server.send_title(
        player,
        colored(std::string(texts::text("arena.leave.reconnected").in(language)),
                types::ChatColor::Green, true),
        legacy(texts::text("arena.leave.respawning_in_seconds")
                   .format(language, ctx.settings().respawn_seconds)),
        5, 30, 5);

    // Moves the player to the team spawn as a spectator, in line with the record above, which is
    // not alive until the respawn ticks have run down.
    PlacePlayer move;
    move.world = config.world_name;
    move.expected_arena = config.id;
    move.location = target;
    move.player = player;
    move.health = 20.0F;
    move.food = 20;
    move.clear_inventory = true;
    move.gamemode = types::GameMode::Spectator;
    pending_effects.emplace_back(std::move(move));
    return {};
}

// Booking a loss is all that happens to the statistics; the slot itself is not removed here. The
// callers commit_rejoin and eliminate_team_if_empty take it out of disconnected beforehand and
// then check the team and the match themselves.
void ArenaRuntime::evict_disconnected_player(const Uuid& player, const DisconnectedPlayer& slot,
                                             const ArenaContext& ctx) {
    clear_effects(ctx.srv(), player);
    ctx.srv().clear_player_ender_chest(player);
    // The slot is const, so the flag passes through a local copy and the change is not written
    // back to it.
    bool recorded = slot.loss_recorded;
    record_player_loss_once(player, slot.name, recorded, ctx);
}

}  // namespace orvane::dizeraz
