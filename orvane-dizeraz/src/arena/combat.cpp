// Damage inside a match: spawn protection, friendly fire, the Sharpness
// upgrade, the knockback stick, kill credit, lethal hits the arena performs
// itself, the void, and the distance to the arena's NPCs.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "orvane/dizeraz/arena/second_tick.hpp"
#include "support.hpp"

namespace orvane::dizeraz {

using namespace arena_detail;

namespace {

// Decides which held items can receive the team's Sharpness bonus.
bool is_sword(std::int16_t id) {
    return id == 267 || id == 268 || id == 272 || id == 276 || id == 283;
}

// Indexed by item id minus 298, in groups of four pieces. Ids 306 to 309 give 2 + 6 + 5 + 2 = 15
// points. The table must stay in step with the range test in victim_armor_defense_multiplier.
constexpr std::array<int, 20> kArmorPoints{1, 3, 2, 1, 2, 5, 4, 1, 2, 6,
                                           5, 2, 3, 8, 6, 3, 2, 5, 3, 1};

double dist2(const types::Location& a, const types::Location& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace

// The share of damage that gets through, from armour points and from enchantment 0, each capped at
// 20 and multiplied. With 15 points and four pieces at level 2, each worth (4 + 6) / 3 = 3 in
// whole numbers, it is 0.4 * 0.52 = 0.208. The lowest result is 0.2 * 0.2 = 0.04.
float victim_armor_defense_multiplier(plugin::ServerHandle& server, const Uuid& victim) {
    float points = 0.0F;
    int protection = 0;
    for (std::uint32_t slot = 5; slot <= 8; ++slot) {
        const auto stack = server.get_player_slot(victim, slot);
        if (!stack) continue;
        if (stack->item_id >= 298 && stack->item_id <= 317)
            points +=
                static_cast<float>(kArmorPoints[static_cast<std::size_t>(stack->item_id - 298)]);
        for (const auto& [id, level] : stack->enchants())
            if (id == 0 && level > 0) protection += (level * level + 6) / 3;
    }
    return std::max(0.2F, 1.0F - 0.04F * std::min(points, 20.0F)) *
           std::max(0.2F, 1.0F - 0.04F * static_cast<float>(std::min(protection, 20)));
}

// Remembers the latest attacker and the tick, replacing an earlier one. Hits on oneself, on a team
// mate or on a player out of play leave the old credit untouched. The attacker may be dead, but
// not eliminated.
void ArenaRuntime::record_combat_credit(const Uuid& victim, const Uuid& attacker) {
    if (state != ArenaState::Playing || victim == attacker) return;
    const auto a = players.find(attacker);
    const auto v = players.find(victim);
    if (a == players.end() || a->second.eliminated) return;
    if (v == players.end() || !v->second.alive || v->second.eliminated) return;
    if (a->second.team && a->second.team == v->second.team) return;
    v->second.last_attacker = std::pair{attacker, tick};
}

// Returns true when the server must not apply the damage, either because it is forbidden or
// because the arena has carried out the death itself. False lets it go on with amount, which may
// have been raised here.
bool ArenaRuntime::handle_player_damage(const Uuid& victim, std::optional<Uuid> attacker,
                                        float& amount, plugin::DamageCause cause,
                                        const ArenaContext& ctx) {
    using plugin::DamageCause;
    plugin::ServerHandle& server = ctx.srv();
    if (state != ArenaState::Playing || spectators.contains(victim)) return true;
    const auto vit = players.find(victim);
    if (vit == players.end()) return false;
    MatchPlayerState& v = vit->second;
    if (!v.alive || v.eliminated) return true;

    // Protection holds within 4 blocks of the team spawn (16.0 is the square) and ends for good at
    // the first hit taken farther away. Void damage ignores it. If the spawn or the player cannot
    // be looked up, the hit is refused.
    if (cause != DamageCause::Void && v.spawn_protection_ticks != 0) {
        const auto t = v.team ? teams.find(*v.team) : teams.end();
        const auto snap = server.get_player(victim);
        if (t == teams.end() || !snap) return true;
        if (dist2(snap->location, t->second.spawn) <= 16.0) return true;
        v.spawn_protection_ticks = 0;
    }

    std::optional<std::pair<double, double>> knockback;
    if (attacker) {
        // A player shares a team with himself, so without this exception the friendly fire rule
        // would cancel damage from his own explosion or fire.
        const bool own_blast =
            *attacker == victim && (cause == DamageCause::Explosion || cause == DamageCause::Fire);
        if (!own_blast) {
            if (spectators.contains(*attacker)) return true;
            if (auto a = players.find(*attacker); a != players.end()) {
                MatchPlayerState& ap = a->second;
                if (ap.team && v.team && *ap.team == *v.team) return true;
                const bool in_play = ap.alive && !ap.eliminated;
                // Melee needs a living attacker. Other causes may still land after the attacker
                // died, since a shot can outlive the one who fired it.
                if (cause == DamageCause::Melee && !in_play) return true;
                // Whoever attacks gives up his own spawn protection, even when he stands at his
                // spawn.
                if (in_play) ap.spawn_protection_ticks = 0;
            }
            if (cause == DamageCause::Melee) {
                const auto snap = server.get_player(*attacker);
                const auto held =
                    snap ? server.get_player_slot(*attacker, 36U + snap->held_slot) : std::nullopt;
                if (held) {
                    const auto a = players.find(*attacker);
                    const std::optional<TeamColor> at =
                        a != players.end() ? a->second.team : std::nullopt;
                    if (is_sword(held->item_id)) {
                        const auto ench = held->enchants();
                        // A sword that already carries enchantment 16 gets no team bonus on top.
                        const bool sharp =
                            std::ranges::any_of(ench, [](const auto& e) { return e.first == 16; });
                        const auto t = at ? teams.find(*at) : teams.end();
                        // The bonus is reduced by the victim's armour before it is added. Against
                        // a multiplier of 0.4 the 1.25 becomes 0.5.
                        if (!sharp && t != teams.end() && t->second.upgrades.sharpness)
                            amount += 1.25F * victim_armor_defense_multiplier(server, victim);
                    } else if (held->item_id == 280) {
                        // Pushes the way the attacker looks: yaw 0 gives (0, 0.78) and yaw 90
                        // gives (-0.78, 0). It is only stored here, because a lethal hit must
                        // return before any push.
                        const double yaw = snap->location.yaw * std::numbers::pi / 180.0;
                        knockback = std::pair{-std::sin(yaw) * 0.78, std::cos(yaw) * 0.78};
                    }
                }
            }
            // Set before the lethal check so that the credit is in place when kill_player runs.
            if (*attacker != victim) v.last_attacker = std::pair{*attacker, tick};
        }
    }

    // Any damage except a fall ends invisibility. The counter is cleared first, and the server
    // calls follow only if it was running.
    if (cause != DamageCause::Fall) {
        const std::uint64_t was = std::exchange(v.invisibility_ticks, 0);
        v.last_footstep.reset();
        if (was != 0) {
            server.remove_potion_effect(victim, 14);
            server.set_invisible(victim, false);
        }
    }

    if (const auto snap = server.get_player(victim)) {
        float absorption = server.get_player_absorption(victim);
        // A NaN would make the comparison below false and let a lethal hit slip past the arena, so
        // odd values count as 0.
        if (!std::isfinite(absorption) || absorption <= 0.0F) absorption = 0.0F;
        // Absorption counts as health: 6 health and 4 absorption survive 9 damage but not 10.
        if (snap->health + absorption - amount <= 0.0F) {
            kill_player(victim,
                        dizeraz_api::kill_cause_from_damage_cause(static_cast<std::uint8_t>(cause)),
                        ctx);
            return true;
        }
    }
    if (knockback)
        server.apply_velocity_with_grace(victim, knockback->first, 0.36, knockback->second, 20);
    return false;
}

// Acts only below void_y in the arena's own world, and returns true when it has moved or killed
// the player. A NaN height fails the comparison and is left alone.
bool ArenaRuntime::handle_player_move(const Uuid& player, const types::Location& to,
                                      const ArenaContext& ctx) {
    plugin::ServerHandle& server = ctx.srv();
    if (server.player_world(player) != config.world_name || !(to.y < config.void_y)) return false;
    auto send_to = [&](const types::Location& at) {
        // The exemption comes before the teleport, so that the jump itself is already covered.
        server.anticheat_exempt_ticks(player, 40);
        (void)server.teleport_player(player, at);
        return true;
    };
    const bool member = players.contains(player) || spectators.contains(player);
    switch (state) {
        case ArenaState::Waiting:
        case ArenaState::Starting:
            return member && send_to(config.waiting_lobby.to_location());
        case ArenaState::Playing: {
            // Only a member in play dies here. Spectators and members already out are lifted to
            // the watch point, while a stranger to the match is left alone.
            if (!spectators.contains(player)) {
                const auto it = players.find(player);
                if (it == players.end()) return false;
                if (it->second.alive && !it->second.eliminated) {
                    kill_player(player, dizeraz_api::KillCause::Void, ctx);
                    return true;
                }
            }
            return send_to(watch_point(config));
        }
        case ArenaState::Ending:
            return member && send_to(watch_point(config));
        default:
            return false;
    }
}

// Looks at the registered NPCs and at each team's configured places, so a place counts even
// without an entry in npcs. No role means any role, and the radius is inclusive.
bool ArenaRuntime::is_near_npc(const Uuid& player, std::optional<ArenaNpcRole> role, double radius,
                               plugin::ServerHandle& server) const {
    const auto snap = server.get_player(player);
    if (!snap || snap->world != config.world_name) return false;
    const double r2 = radius * radius;
    for (const auto& [id, npc] : npcs)
        if ((!role || npc.first == *role) && dist2(snap->location, npc.second) <= r2) return true;
    for (const auto& [c, t] : teams) {
        if ((!role || *role == ArenaNpcRole::Shop) && dist2(snap->location, t.shop_npc) <= r2)
            return true;
        if ((!role || *role == ArenaNpcRole::Upgrades) &&
            dist2(snap->location, t.upgrade_npc) <= r2)
            return true;
    }
    return false;
}

}  // namespace orvane::dizeraz
