// Deaths, kill credit and rewards, the killer's loot, death lines and beds.
#include <algorithm>

#include "orvane/dizeraz/arena/second_tick.hpp"
#include "orvane/dizeraz/shop/currency.hpp"
#include "support.hpp"
#include "texts.hpp"

namespace orvane::dizeraz {

using namespace arena_detail;
using dizeraz_api::KillCause;

namespace {

// Picks the template for a death without a credited killer; format_death_message fills in the
// victim. Causes without a case of their own, such as Projectile and Mob, use the plain line.
std::string_view lone_death(KillCause cause, bool en) {
    const types::ServerLanguage language = texts::language_of(en);
    switch (cause) {
        case KillCause::Void:
            return texts::text("arena.deaths.fell_into_the_void").in(language);
        case KillCause::Explosion:
            return texts::text("arena.deaths.blew_up").in(language);
        case KillCause::Fireball:
            return texts::text("arena.deaths.was_blown_up_by").in(language);
        case KillCause::Fall:
            return texts::text("arena.deaths.fell_to_their_death").in(language);
        case KillCause::Disconnect:
            return texts::text("arena.deaths.disconnected").in(language);
        default:
            return texts::text("arena.deaths.died").in(language);
    }
}

// The counterpart of lone_death for a credited killer. These templates are filled with the victim
// first and the killer second.
std::string_view credited_death(KillCause cause, bool en) {
    const types::ServerLanguage language = texts::language_of(en);
    switch (cause) {
        case KillCause::Void:
            return texts::text("arena.deaths.was_knocked_into_the").in(language);
        case KillCause::Projectile:
            return texts::text("arena.deaths.was_shot_by").in(language);
        case KillCause::Explosion:
            return texts::text("arena.deaths.was_blown_up_by_tnt").in(language);
        case KillCause::Fireball:
            return texts::text("arena.deaths.was_fireballed_by").in(language);
        case KillCause::Fall:
            return texts::text("arena.deaths.was_knocked_off_a").in(language);
        case KillCause::Mob:
            return texts::text("arena.deaths.was_killed_by_s").in(language);
        case KillCause::Disconnect:
            return texts::text("arena.deaths.disconnected_during_combat_with").in(language);
        default:
            return texts::text("arena.deaths.was_killed_by").in(language);
    }
}

// The colour code put in front of the loot line; iron takes the white default.
std::string_view currency_code(dizeraz_api::Currency c) {
    switch (c) {
        case dizeraz_api::Currency::Gold:
            return "§6";
        case dizeraz_api::Currency::Diamond:
            return "§b";
        case dizeraz_api::Currency::Emerald:
            return "§2";
        default:
            return "§f";
    }
}

// Plays the sound at the listener's own position, so distance from the event does not make it
// quieter. The fallback is used when the server has no snapshot of the listener.
void sound_at(plugin::ServerHandle& server, const Uuid& listener, std::string_view sound,
              const types::Location& fallback) {
    const auto snap = server.get_player(listener);
    const types::Location at = snap ? snap->location : fallback;
    server.play_sound(listener, sound, at.x, at.y, at.z, 1.0F, 1.0F);
}

}  // namespace

// Builds the death line from one of the two template tables, depending on whether a killer name is
// given. Both names are coloured before they go in, and the final kill suffix is added last.
std::string format_death_message(std::string_view victim_name, std::optional<TeamColor> victim_team,
                                 std::optional<std::string_view> killer_name,
                                 std::optional<TeamColor> killer_team, KillCause cause,
                                 bool final_kill, bool en) {
    const types::ServerLanguage language = texts::language_of(en);
    // A victim without a team counts as red, as the bed test does; a killer
    // without one is white.
    const std::string victim =
        fmt_text("{}{}", victim_team.value_or(TeamColor::Red).chat_code(), victim_name);
    std::string line =
        killer_name
            ? fmt_text(credited_death(cause, en), victim,
                       fmt_text("{}{}", dizeraz_api::chat_code_or_white(killer_team), *killer_name))
            : fmt_text(lone_death(cause, en), victim);
    if (final_kill) line += texts::text("arena.deaths.final_kill").in(language);
    return line;
}

// Copies the victim's currency to the killer and tells them what they got. Nothing is taken from
// the victim here; kill_player clears that inventory later, so this must run first.
void ArenaRuntime::transfer_kill_loot_and_ding(const Uuid& victim, const Uuid& killer,
                                               plugin::ServerHandle& server) {
    if (const auto snap = server.get_player(killer))
        server.play_sound(killer, "random.orb", snap->location.x, snap->location.y,
                          snap->location.z, 1.0F, 1.5F);
    const auto it = players.find(killer);
    // The sound has already played by now, so a killer who is dead or eliminated still hears it
    // but receives no loot.
    if (it == players.end() || !it->second.alive || it->second.eliminated) return;
    const bool en = is_english(server);
    for (auto c : {dizeraz_api::Currency::Iron, dizeraz_api::Currency::Gold,
                   dizeraz_api::Currency::Diamond, dizeraz_api::Currency::Emerald}) {
        const dizeraz_api::Currency currency(c);
        const std::size_t n = shop::count_currency_with_cursor(server, victim, currency);
        if (n == 0) continue;
        shop::give_currency_chunks(server, killer, currency, n);
        (void)server.send_message(killer, legacy(fmt_text("{}+{} {}", currency_code(currency), n,
                                                          currency.display_name(en))));
    }
}

// Handles a death from start to finish: it settles the killer, pays out loot, updates match state
// and statistics, turns the victim into a spectator, announces the death and finally checks the
// team. The order matters, since several steps read what later ones clear.
void ArenaRuntime::kill_player(const Uuid& victim, KillCause cause, const ArenaContext& ctx) {
    plugin::ServerHandle& server = ctx.srv();
    const auto& global = ctx.settings();
    if (state != ArenaState::Playing) return;
    auto vit = players.find(victim);
    // A second report of the same death stops here, because the first one has already set alive to
    // false. Nothing is counted or paid twice.
    if (vit == players.end() || !vit->second.alive || vit->second.eliminated) return;
    const TeamColor victim_color = vit->second.team.value_or(TeamColor::Red);
    const auto t = teams.find(victim_color);
    // The death is final when the team's bed is gone, and also when the team has no entry at all.
    const bool final_death = t == teams.end() || !t->second.bed_alive;
    clear_player_pearls(victim, server);

    std::optional<Uuid> killer;
    if (const auto& la = vit->second.last_attacker) {
        // Ticks are unsigned, so an attack stamped at or after the current tick counts as age 0
        // instead of wrapping to a huge number.
        const std::uint64_t age = tick > la->second ? tick - la->second : 0;
        // With a credit time of 10 seconds, an attack up to 200 ticks old still counts. The
        // attacker must still be listed in the match, but need not be alive.
        if (age <= sat_mul(global.kill_credit_seconds, 20) && players.contains(la->first))
            killer = la->first;
    }
    // Done while the victim's inventory is still full; it is emptied further down.
    if (killer) transfer_kill_loot_and_ding(victim, *killer, server);

    MatchPlayerState& v = players.at(victim);
    v.alive = false;
    v.last_attacker.reset();
    v.last_footstep.reset();
    v.spawn_protection_ticks = 0;
    v.trap_immunity_ticks = 0;
    v.invisibility_ticks = 0;
    v.rejoined = false;
    // Each death costs one tool tier but never the last one: tier 3 becomes 2, while tiers 1 and 0
    // stay as they are.
    if (v.gear.pickaxe_tier >= 2) --v.gear.pickaxe_tier;
    if (v.gear.axe_tier >= 2) --v.gear.axe_tier;
    if (final_death) {
        v.eliminated = true;
        v.respawning = false;
        v.respawn_ticks = 0;
        snapshot_dirty = true;
    } else {
        v.respawning = true;
        // Seconds become ticks, so a setting of 5 gives a wait of 100 ticks.
        v.respawn_ticks = sat_mul(global.respawn_seconds, 20);
    }
    clear_effects(server, victim);
    server.set_invisible(victim, false);
    const std::string victim_name = v.name;
    const std::optional<TeamColor> victim_team = v.team;
    change_stats(ctx, victim, victim_name, [&](dizeraz_api::DizerazPlayerStats& s) {
        // A final death raises both counters. Kills below work differently: a kill counts either
        // as final or as ordinary, never as both.
        ++s.deaths;
        if (final_death) ++s.final_deaths;
    });

    std::optional<std::string> killer_name;
    std::optional<TeamColor> killer_team;
    if (killer) {
        // The killer was accepted only if listed in players, so this lookup finds an entry.
        MatchPlayerState& k = players.at(*killer);
        killer_name = k.name;
        killer_team = k.team;
        if (final_death)
            k.final_kills = sat_inc(k.final_kills);
        else
            k.kills = sat_inc(k.kills);
        const auto& r = global.rewards;
        change_stats(ctx, *killer, k.name, [&](dizeraz_api::DizerazPlayerStats& s) {
            if (final_death) {
                ++s.final_kills;
                s.coins = sat_add(s.coins, r.final_kill_coins);
                s.add_xp(r.final_kill_xp);
            } else {
                ++s.kills;
                s.coins = sat_add(s.coins, r.kill_coins);
                s.add_xp(r.kill_xp);
            }
        });
        // The victim's position is read here because the teleport further down moves them away
        // from the place of death.
        if (const auto snap = server.get_player(victim); snap && ctx.hooks)
            for (auto& hook : ctx.hooks->cosmetic_hooks())
                pending_effects.emplace_back(
                    CosmeticKill{config.id, snap->location, hook, *killer, victim, final_death});
    }

    // Frees the victim in both directions, from a vehicle and from any passenger, before the
    // teleport.
    if (const auto vehicle = server.get_vehicle(victim)) (void)server.eject_passenger(*vehicle);
    (void)server.eject_passenger(victim);
    force_close_and_clear_inventory(victim, server);
    placement_invalidations.push_back(victim);
    // The exemption starts before the mode change and teleport, so that the sudden move falls
    // inside its 40 ticks.
    server.anticheat_exempt_ticks(victim, 40);
    (void)server.set_gamemode(victim, types::GameMode::Spectator);
    (void)server.teleport_player(victim, watch_point(config));
    server.set_health(victim, 20.0F, 20);

    // This carries the team with the red fallback already applied, while the chat line below gets
    // the raw value and applies the same fallback itself.
    pending_effects.emplace_back(FirePlayerKill{{
        .arena_id = config.id,
        .victim_name = victim_name,
        .killer_name = killer_name,
        .victim = victim,
        .killer = killer,
        .final_kill = final_death,
        .victim_team = victim_color,
        .killer_team = killer_team,
        .cause = cause,
    }});
    broadcast_arena_chat(
        server, legacy(format_death_message(
                    victim_name, victim_team,
                    killer_name ? std::optional<std::string_view>(*killer_name) : std::nullopt,
                    killer_team, cause, final_death, ctx.english())));
    // Comes last, so the kill effect is queued and the death line sent before the team and victory
    // checks. Victory is looked at only when the team was in fact eliminated.
    if (final_death && state == ArenaState::Playing && eliminate_team_if_empty(victim_color, ctx))
        check_victory_after_elimination(ctx);
}

// Removes a team's bed and credits the breaker. A false result means the break was refused and
// nothing was changed; true means the bed, rewards and announcements are done.
bool ArenaRuntime::commit_bed_break(const Uuid& breaker, TeamColor bed_team,
                                    const ArenaContext& ctx) {
    plugin::ServerHandle& server = ctx.srv();
    if (state != ArenaState::Playing) return false;
    const auto b = players.find(breaker);
    // The breaker must be alive and still in the match, and may not break their own team's bed.
    if (b == players.end() || !b->second.alive || b->second.eliminated ||
        b->second.team == bed_team)
        return false;
    const auto t = teams.find(bed_team);
    // A bed that is already gone is refused, so a second breaker earns no coins or experience.
    if (t == teams.end() || !t->second.bed_alive) return false;
    remove_team_bed(*this, t->second, server);
    snapshot_dirty = true;
    b->second.beds_broken = sat_inc(b->second.beds_broken);
    const std::string breaker_name = b->second.name;
    const auto& r = ctx.settings().rewards;
    change_stats(ctx, breaker, breaker_name, [&](dizeraz_api::DizerazPlayerStats& s) {
        ++s.beds_broken;
        s.coins = sat_add(s.coins, r.bed_break_coins);
        s.add_xp(r.bed_break_xp);
    });
    // Read from the team entry after the bed's removal, so this relies on the position outliving
    // the bed itself.
    const BlockPos foot = t->second.bed_foot;
    const types::Location centre{foot.x + 0.5, foot.y + 0.5, foot.z + 0.5, 0.0F, 0.0F, true};
    if (ctx.hooks)
        for (auto& hook : ctx.hooks->cosmetic_hooks())
            pending_effects.emplace_back(
                CosmeticBedBreak{config.id, centre, hook, breaker, bed_team});
    const bool en = ctx.english();
    const types::ServerLanguage language = ctx.srv().language();
    broadcast_arena_chat(server,
                         colored(texts::text("arena.deaths.bed_destruction_bed_was")
                                     .format(language, bed_team.team_name(en), breaker_name),
                                 types::ChatColor::White, true));
    // Players of all teams and spectators hear this one. The team that lost the bed also gets the
    // title and a second sound below.
    for (const auto& [u, p] : players) sound_at(server, u, "mob.wither.death", centre);
    for (const Uuid& u : spectators) sound_at(server, u, "mob.wither.death", centre);
    const auto title = colored(std::string(texts::text("arena.deaths.bed_destroyed").in(language)),
                               types::ChatColor::Red, true);
    const auto subtitle =
        colored(std::string(texts::text("arena.deaths.you_will_no_longer").in(language)),
                types::ChatColor::White);
    for (const auto& [u, p] : players) {
        if (p.team != bed_team) continue;
        (void)server.send_title(u, title, subtitle, 5, 50, 10);
        sound_at(server, u, "mob.enderdragon.growl", centre);
    }
    // Run after the announcements, so players learn about the bed before any news of an eliminated
    // team or a finished match.
    if (state == ArenaState::Playing && eliminate_team_if_empty(bed_team, ctx))
        check_victory_after_elimination(ctx);
    return true;
}

}  // namespace orvane::dizeraz
