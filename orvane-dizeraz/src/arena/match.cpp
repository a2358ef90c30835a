// The match from its start to its end: teams and kits at the start, team
// elimination, losses booked once, victory or a draw, and the reset that
// rolls the map back and empties every match table.
#include <algorithm>

#include "orvane/dizeraz/arena/second_tick.hpp"
#include "orvane/dizeraz/shop/purchase.hpp"
#include "support.hpp"
#include "texts.hpp"

namespace orvane::dizeraz {

using namespace arena_detail;

namespace {

// Both bed blocks recorded for the rollback and set to air in one batch.
void remove_bed(ArenaRuntime& a, const TeamRuntime& t, plugin::ServerHandle& server) {
    // Both halves are recorded before they are set to air, with the states stored in the team
    // record, so that the rollback in perform_reset can put the bed back.
    a.block_tracker.record_change(t.bed_foot, types::BlockState(t.bed_foot_state), false);
    a.block_tracker.record_change(t.bed_head, types::BlockState(t.bed_head_state), false);
    const std::array<plugin::BlockChange, 2> air{plugin::BlockChange{t.bed_foot, {}},
                                                 plugin::BlockChange{t.bed_head, {}}};
    (void)server.set_blocks_batch(a.config.world_name, air);
}

}  // namespace

// Flag and blocks change together here. The team is not marked as eliminated: its living players
// fight on without respawns until eliminate_team_if_empty finds nobody left.
void remove_team_bed(ArenaRuntime& a, TeamRuntime& t, plugin::ServerHandle& server) {
    t.bed_alive = false;
    remove_bed(a, t, server);
}

// The world is made ready before any state changes, so a failure leaves the arena in the state it
// had. Teams are assigned before the occupancy loop, which reads p.team.
common::Result<void> ArenaRuntime::start_match(const ArenaContext& ctx) {
    if (auto ready = ensure_world_ready(ctx); !ready) return ready;
    plugin::ServerHandle& server = ctx.srv();
    const types::ServerLanguage language = ctx.srv().language();
    if (state != ArenaState::Playing) set_state(ArenaState::Playing);
    phase = GamePhase::Start;
    diamond_tier = 1;
    emerald_tier = 1;
    countdown.reset();
    match_seconds = 0;
    spawned_drops.clear();
    forge_split_drops.clear();
    if (!teams.empty()) assign_teams_party_aware(ctx);
    assignments_dirty = true;
    snapshot_dirty = true;

    std::vector<TeamColor> playing;
    // A colour nobody plays starts out eliminated and loses its bed, so it does not count as an
    // opponent in the victory check. With players on Red and Blue out of four colours, just those
    // two remain in the running.
    for (auto& [color, team] : teams) {
        const bool occupied =
            std::ranges::any_of(players, [&](const auto& kv) { return kv.second.team == color; });
        team.eliminated = !occupied;
        if (occupied) {
            team.bed_alive = true;
            playing.push_back(color);
        } else {
            remove_team_bed(*this, team, server);
        }
    }
    std::ranges::sort(playing);
    // Remembers that there was no opponent from the start, so check_victory_after_elimination does
    // not hand a lone team an immediate win.
    single_team_match = playing.size() < 2;

    const auto title = colored(std::string(texts::text("arena.match.game_started").in(language)),
                               types::ChatColor::Green, true);
    const auto subtitle =
        colored(std::string(texts::text("arena.match.protect_your_bed_and").in(language)),
                types::ChatColor::Gray);
    for (auto& [uuid, p] : players) {
        const TeamColor color = p.team.value_or(TeamColor::Red);
        const auto t = teams.find(color);
        // Without a matching team the player starts at the waiting lobby, and the kit falls back
        // to the Red colour.
        const types::Location target =
            t != teams.end() ? t->second.spawn : config.waiting_lobby.to_location();
        force_close_and_clear_inventory(uuid, server);
        // Someone already in the match world is placed and equipped at once. Anyone elsewhere has
        // to change worlds first, so position, health, mode and kit travel together in a queued
        // PlacePlayer.
        if (server.player_world(uuid) == config.world_name) {
            placement_invalidations.push_back(uuid);
            // Granted before the teleport, so the sudden jump falls inside the exemption of 60
            // ticks, or three seconds.
            server.anticheat_exempt_ticks(uuid, 60);
            (void)server.teleport_player(uuid, target);
            (void)server.set_gamemode(uuid, types::GameMode::Survival);
            server.set_health(uuid, 20.0F, 20);
            // Has to follow the clearing of the inventory above, which would otherwise remove the
            // kit again.
            shop::grant_spawn_kit_with_upgrades(server, uuid, color, p.gear, {});
        } else {
            PlacePlayer move;
            move.world = config.world_name;
            move.expected_arena = config.id;
            move.location = target;
            move.player = uuid;
            move.health = 20.0F;
            move.food = 20;
            move.clear_inventory = true;
            move.kit = SpawnKit{p.gear, color, 0, 0};
            move.gamemode = types::GameMode::Survival;
            pending_effects.emplace_back(std::move(move));
        }
        (void)server.send_title(uuid, title, subtitle, 5, 45, 10);
    }
    broadcast_arena_chat(server,
                         legacy(texts::text("arena.match.game_started_protect_your").in(language)));
    refresh_tablist(server);
    pending_effects.emplace_back(FireGameStart{{.arena_id = config.id,
                                                .teams = playing,
                                                .player_count = players.size(),
                                                .mode = config.mode}});
    return {};
}

// Returns true only when this very call eliminated the team, which is the caller's cue to run the
// victory check. A team stays in while it has a player who is not eliminated, or while its bed
// stands and a slot can still be used. Calling it again for the same team gives false and books
// nothing twice.
bool ArenaRuntime::eliminate_team_if_empty(TeamColor color, const ArenaContext& ctx) {
    if (state != ArenaState::Playing) return false;
    const auto t = teams.find(color);
    const bool bed_standing = t != teams.end() && t->second.bed_alive;
    auto evict_team_slots = [&] {
        // Slots are moved out of the table first and evicted afterwards, so the eviction never
        // runs while the table is being walked.
        std::vector<std::pair<Uuid, DisconnectedPlayer>> taken;
        for (auto it = disconnected.begin(); it != disconnected.end();) {
            if (it->second.team == color) {
                taken.emplace_back(it->first, std::move(it->second));
                it = disconnected.erase(it);
            } else {
                ++it;
            }
        }
        if (taken.empty()) return;
        assignments_dirty = true;
        snapshot_dirty = true;
        for (const auto& [u, slot] : taken) evict_disconnected_player(u, slot, ctx);
    };
    // Without a bed no rejoin can succeed, so the slots are dropped and their losses booked even
    // if team mates are still fighting and the function returns false below.
    if (!bed_standing) evict_team_slots();
    if (std::ranges::any_of(players, [&](const auto& kv) {
            return kv.second.team == color && !kv.second.eliminated;
        }))
        return false;
    // Uses the same inclusive limit as the rejoin checks: a slot with deadline 6200 still holds
    // the team at tick 6200 and stops doing so at 6201.
    if (bed_standing && std::ranges::any_of(disconnected, [&](const auto& kv) {
            return kv.second.team == color && kv.second.rejoin_deadline_tick >= tick;
        }))
        return false;
    if (t == teams.end()) return false;
    TeamRuntime& team = t->second;
    // Nobody is left to defend a standing bed, so it is removed along with the team.
    if (team.bed_alive) remove_team_bed(*this, team, ctx.srv());
    if (team.eliminated) return false;
    // Set before remaining is collected, so the event and the later victory check no longer see
    // this team.
    team.eliminated = true;
    snapshot_dirty = true;
    for (auto& [u, p] : players)
        if (p.team == color) record_player_loss_once(u, p.name, p.loss_recorded, ctx);
    // With a standing bed the first pass was skipped, and slots past their deadline may still be
    // in the table; they are evicted now. If the first pass ran, this one finds nothing and
    // returns early.
    evict_team_slots();
    std::vector<TeamColor> remaining;
    for (const auto& [c, other] : teams)
        if (!other.eliminated) remaining.push_back(c);
    std::ranges::sort(remaining);
    const bool en = ctx.english();
    const types::ServerLanguage language = ctx.srv().language();
    broadcast_arena_chat(ctx.srv(), colored(texts::text("arena.match.team_eliminated_team_has")
                                                .format(language, color.team_name(en)),
                                            types::ChatColor::Red, true));
    pending_effects.emplace_back(FireTeamEliminated{
        {.arena_id = config.id, .remaining_teams = std::move(remaining), .team = color}});
    return true;
}

// The flag belongs to the caller's own record and is the sole guard against booking twice, so it
// has to follow the player from match record to slot and back.
void ArenaRuntime::record_player_loss_once(const Uuid& player, std::string_view name,
                                           bool& loss_recorded, const ArenaContext& ctx) {
    if (loss_recorded) return;
    loss_recorded = true;  // booked even when the store fails
    change_stats(ctx, player, name, [](dizeraz_api::DizerazPlayerStats& s) {
        ++s.losses;
        ++s.games_played;
        s.winstreak = 0;
    });
}

// No team left means a draw; one team left wins, unless it was alone from the start. In a match
// begun with one team, the game therefore goes on until that team is out as well.
void ArenaRuntime::check_victory_after_elimination(const ArenaContext& ctx) {
    if (state != ArenaState::Playing) return;
    std::vector<TeamColor> left;
    for (const auto& [c, t] : teams)
        if (!t.eliminated) left.push_back(c);
    if (left.empty())
        finish_match(std::nullopt, ctx);
    else if (left.size() == 1 && !single_team_match)
        finish_match(left.front(), ctx);
}

void ArenaRuntime::finish_match(std::optional<TeamColor> winner, const ArenaContext& ctx) {
    plugin::ServerHandle& server = ctx.srv();
    const auto& rewards = ctx.settings().rewards;
    // Moving to Ending first makes later calls of the elimination and victory checks return at
    // once, so a finished match is not decided a second time.
    if (state != ArenaState::Ending) set_state(ArenaState::Ending);
    ending_countdown = 5;
    std::vector<Uuid> winners;
    // Eliminated players of the winning team are included too; a draw leaves the list empty.
    if (winner)
        for (const auto& [u, p] : players)
            if (p.team == *winner) winners.push_back(u);
    std::ranges::sort(winners);
    // In a draw everyone with a team loses. Otherwise the losing teams do, and players without a
    // team are left out.
    for (auto& [u, p] : players)
        if (p.team && (!winner || *p.team != *winner))
            record_player_loss_once(u, p.name, p.loss_recorded, ctx);
    // Reconnect slots are settled here too, as their owners have no player record. Slots of the
    // winning team get neither a loss nor a win.
    for (auto& [u, d] : disconnected)
        if (!winner || d.team != winner) record_player_loss_once(u, d.name, d.loss_recorded, ctx);

    const bool en = ctx.english();
    const types::ServerLanguage language = ctx.srv().language();
    for (const Uuid& u : winners) {
        const MatchPlayerState& p = players.at(u);
        // A loss already counted this match as a played game, so booking a win as well would count
        // it twice. The player still appears in the winners passed on to the events.
        if (p.loss_recorded) continue;
        // Filled inside the statistics callback and sent after the title, and only if the added XP
        // raised the level.
        std::optional<std::string> level_up;
        change_stats(ctx, u, p.name, [&](dizeraz_api::DizerazPlayerStats& s) {
            ++s.wins;
            ++s.games_played;
            ++s.winstreak;
            s.best_winstreak = std::max(s.best_winstreak, s.winstreak);
            s.coins = sat_add(s.coins, rewards.win_coins);
            if (s.add_xp(sat_add(rewards.win_xp, rewards.participation_xp)) > 0)
                level_up = texts::text("arena.match.level_up_you_reached")
                               .format(language, s.level, s.localized_prestige(en));
        });
        (void)server.send_title(
            u,
            colored(std::string(texts::text("arena.match.victory").in(language)),
                    types::ChatColor::Gold, true),
            colored(texts::text("arena.match.coins_dizeraz_xp")
                        .format(language, rewards.win_coins, rewards.win_xp),
                    types::ChatColor::Green),
            10, 80, 10);
        if (level_up) (void)server.send_message(u, legacy(*level_up));
    }
    if (winner)
        broadcast_arena_chat(server, colored(texts::text("arena.match.victory_team_won_the")
                                                 .format(language, winner->team_name(en)),
                                             types::ChatColor::Gold, true));
    // One effect is queued for each hook, each with its own copy of the winners, so they do not
    // depend on the player table that the reset empties.
    if (ctx.hooks)
        for (auto& hook : ctx.hooks->cosmetic_hooks())
            pending_effects.emplace_back(
                CosmeticVictory{config.id, winners, config.world_name, hook});
    pending_effects.emplace_back(FireGameEnd{{.arena_id = config.id,
                                              .winners = winners,
                                              .duration_seconds = match_seconds,
                                              .winner = winner}});
}

// The order matters: people are cleaned up while their records still exist, then entities go and
// the tables are emptied, then the map is rolled back, and the arena opens again at the very end.
void ArenaRuntime::perform_reset(const ArenaContext& ctx) {
    plugin::ServerHandle& server = ctx.srv();
    if (state != ArenaState::Restarting) set_state(ArenaState::Restarting);
    // Collected up front with names, because the tab list entries can only be removed by name.
    // Someone in both tables is listed once, as a player; a spectator who is offline has no name,
    // so that single step is skipped for them.
    std::vector<std::pair<Uuid, std::optional<std::string>>> people;
    for (const auto& [u, p] : players) people.emplace_back(u, p.name);
    for (const Uuid& u : spectators)
        if (!players.contains(u)) {
            const auto snap = server.get_player(u);
            people.emplace_back(u, snap ? std::optional<std::string>(snap->name) : std::nullopt);
        }
    for (const auto& [u, name] : people) {
        force_close_and_clear_inventory(u, server);
        if (name) {
            // Relies on players still being filled; after the clear further down the team would be
            // lost.
            const auto p = players.find(u);
            remove_player_tablist_entries(
                u, *name, p != players.end() ? p->second.team : std::nullopt, server);
        }
        clear_effects(server, u);
        server.set_invisible(u, false);
        server.clear_sidebar_scoreboard(u);
        server.clear_player_ender_chest(u);
        queue_send_to_lobby(u, ctx);
    }
    // Slot owners are not in the arena, so there is nobody to move. The ender chest, which
    // leave_player left untouched for a possible return, is cleared now.
    for (const auto& [u, d] : disconnected) {
        clear_effects(server, u);
        server.clear_player_ender_chest(u);
    }
    const std::string& world = config.world_name;
    server.clear_world_containers(world);
    server.despawn_dropped_items_in_world(world);
    server.despawn_world_arrows(world);
    for (std::int32_t id : spawned_drops)
        if (id != 0) server.despawn_entity(world, EntityId(id));
    spawned_drops.clear();
    // Works for any list whose entries carry an entity_id. Entries with id 0 are skipped when
    // despawning, but the list is emptied of them too.
    auto despawn_all = [&](auto& list) {
        for (const auto& e : list)
            if (e.entity_id.raw() != 0) server.despawn_entity(world, e.entity_id);
        list.clear();
    };
    despawn_all(fireballs);
    despawn_all(tnt_fuses);
    despawn_all(ender_pearls);
    despawn_all(bridge_eggs);
    despawn_all(bedbug_snowballs);
    despawn_all(arena_mobs);
    despawn_all(dragons);
    players.clear();
    spectators.clear();
    disconnected.clear();
    open_views.clear();
    fireball_cooldowns.clear();
    popup_towers.clear();
    sponges.clear();
    water_sources.clear();
    water_flow.clear();
    water_queue.clear();
    forge_split_drops.clear();
    shout_cooldowns.clear();
    {
        common::MutexLock lock(sidebar_cache->mutex);
        sidebar_cache->sent.clear();
    }
    // Stays 0 when the rollback fails, and the reset event then reports 0 restored blocks.
    std::size_t restored = 0;
    if (auto rolled = block_tracker.rollback(world, server)) {
        restored = *rolled;
    } else {
        // The map can no longer be trusted: the next use reloads it.
        kLog.error("Arena rollback failed; the map will be reloaded",
                   {{"arena", config.id}, {"error", rolled.error().message()}});
        world_stale = true;
    }
    // Runs after the rollback, which restores the bed blocks recorded by remove_bed, so flag and
    // map agree again. Upgrades, timers and overrides go back to their starting values for the
    // next match.
    for (auto& [c, t] : teams) {
        t.bed_alive = true;
        t.eliminated = false;
        t.forge_rates_override.reset();
        t.upgrades = TeamUpgradeState{};
        t.iron_timer = t.gold_timer = t.emerald_timer = 0;
        t.override_iron_ticks = t.override_gold_ticks = t.override_emerald_ticks = 0;
        t.trap_cooldown_ticks = 0;
    }
    const bool en = ctx.english();
    for (auto& g : generators) {
        // Resets both the real tier and the one on display to the configured base, undoing what
        // upgrade_generators raised during the match.
        g.tier = g.shown_tier = g.base_tier;
        g.seconds_to_drop = g.kind == GeneratorType::Emerald
                                ? dizeraz_api::emerald_interval_secs(g.base_tier)
                                : dizeraz_api::diamond_interval_secs(g.base_tier);
        const auto lines = generator_hologram_lines(g.kind, g.base_tier, g.seconds_to_drop, en);
        if (!g.hologram_lines.empty())
            server.update_hologram(g.hologram_lines, std::span<const std::string>(lines));
    }
    phase = GamePhase::Start;
    diamond_tier = 1;
    emerald_tier = 1;
    match_seconds = 0;
    countdown.reset();
    single_team_match = false;
    assignments_dirty = true;
    snapshot_dirty = true;
    pending_effects.emplace_back(
        FireArenaReset{{.arena_id = config.id, .restored_blocks = restored}});
    // Kept for last, since joinable accepts Waiting: by then the tables are empty and the values
    // reset. A disabled arena ends in Disabled and takes no joins.
    set_state(config.enabled ? ArenaState::Waiting : ArenaState::Disabled);
}

// Raises the generators of one kind and shortens the wait for their next drop where it exceeds the
// cap. A tier never falls and a wait never grows.
void ArenaRuntime::upgrade_generators(GeneratorType kind, std::uint8_t new_tier,
                                      std::uint64_t seconds) {
    // The given seconds may be lowered further by kind and tier. Diamond at tier 2 with 30 seconds
    // gives 23, at tier 3 it gives 12; the other kind at tier 3 with 50 seconds gives 35, while at
    // tier 2 it keeps the 50.
    std::uint64_t cap = seconds;
    if (kind == GeneratorType::Diamond)
        cap = std::min<std::uint64_t>(seconds, new_tier == 2 ? 23 : 12);
    else if (new_tier != 2)
        cap = std::min<std::uint64_t>(seconds, 35);
    for (auto& g : generators) {
        if (g.kind != kind) continue;
        g.tier = std::max(g.tier, new_tier);
        // With a cap of 23, a generator that had 28 seconds to go drops to 23, and one that had 10
        // keeps its 10.
        g.seconds_to_drop = std::min(g.seconds_to_drop, cap);
    }
    pending_effects.emplace_back(
        FireGeneratorUpgrade{{.arena_id = config.id, .kind = kind, .tier = new_tier}});
}

}  // namespace orvane::dizeraz
