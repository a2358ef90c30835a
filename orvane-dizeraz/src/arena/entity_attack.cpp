// A player's left click on something other than a player: fireballs are
// knocked back the way the player looks, creatures take the hit, NPCs open
// their windows.
#include <cmath>
#include <numbers>

#include "support.hpp"

namespace orvane::dizeraz {

using namespace arena_detail;

namespace {

// Damage by item id before any enchantment. Ids not listed do 1.0, and so does the 0 that the
// caller passes for an empty hand.
double base_damage(std::int16_t item) {
    switch (item) {
        case 276:
            return 7.0;
        case 267:
        case 279:
            return 6.0;
        case 272:
        case 258:
            return 5.0;
        case 268:
        case 283:
        case 275:
            return 4.0;
        case 271:
        case 286:
            return 3.0;
        default:
            return 1.0;
    }
}

// Only these ids get the sharpness bonus; the other weapons in base_damage keep their plain value.
bool is_sword(std::int16_t item) {
    return item == 268 || item == 272 || item == 267 || item == 276 || item == 283;
}

double dist2(double ax, double ay, double az, double bx, double by, double bz) {
    const double dx = ax - bx, dy = ay - by, dz = az - bz;
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace

// Looks for the clicked entity among fireballs, then mobs, then NPCs. True means the click was
// dealt with, even if it had no effect; false means the player may not act, the fireball or mob is
// out of reach, or the entity is none of these.
bool ArenaRuntime::handle_entity_attack(const Uuid& attacker, EntityId entity,
                                        const SharedHooks* hooks, plugin::ServerHandle& server) {
    if (!may_act(attacker)) return false;
    const auto snap = server.get_player(attacker);
    if (!snap || snap->world != config.world_name) return false;
    const Location& at = snap->location;
    // Reach to fireballs and mobs is measured from the eyes, which sit lower while sneaking.
    const double eye = at.y + (server.is_player_sneaking(attacker) ? 1.27 : 1.62);
    const std::optional<TeamColor> team = players.at(attacker).team;
    // An attacker without a team counts as red, both for the new fireball owner and for the
    // friendly mob test.
    const TeamColor color = team.value_or(TeamColor::Red);
    const std::string& world = config.world_name;
    const double yaw = at.yaw * std::numbers::pi / 180.0;
    const double pitch = at.pitch * std::numbers::pi / 180.0;

    for (ActiveFireball& f : fireballs) {
        // A raw id of 0 marks an object without an entity, so it must not match a click.
        if (f.entity_id != entity || entity.raw() == 0) continue;
        const Location& p = f.location;
        // The squared limit stands for 6.5 blocks.
        if (dist2(at.x, eye, at.z, p.x, p.y, p.z) > 42.25) return false;
        // Turns the view angles into a velocity of length 1.35. Yaw 0 and pitch 0 give (0, 0,
        // 1.35), and a pitch of 90 sends the fireball straight down.
        f.velocity = {-std::sin(yaw) * std::cos(pitch) * 1.35, -std::sin(pitch) * 1.35,
                      std::cos(yaw) * std::cos(pitch) * 1.35};
        // The fireball now belongs to whoever struck it, and its lifetime starts again at 100
        // ticks.
        f.owner = attacker;
        f.owner_team = color;
        f.lifetime_ticks = 100;
        if (f.entity_id.raw() != 0)
            server.set_entity_velocity(world, f.entity_id, f.velocity.x, f.velocity.y,
                                       f.velocity.z);
        server.play_sound_world(world, "mob.ghast.fireball", p.x, p.y, p.z, 1.0F, 1.2F);
        server.play_sound_world(world, "random.bow", p.x, p.y, p.z, 1.0F, 1.0F);
        return true;
    }

    for (auto it = arena_mobs.begin(); it != arena_mobs.end(); ++it) {
        ActiveArenaMob& m = *it;
        if (m.entity_id != entity || entity.raw() == 0) continue;
        Location& l = m.location;
        if (dist2(at.x, eye, at.z, l.x, l.y + 0.8, l.z) > 42.25) return false;
        // Hits on a friendly mob, or on one struck a moment ago, use up the click without doing
        // damage.
        if (m.team == color || m.hurt_cooldown_ticks != 0) return true;
        // Hotbar slots start at 36 in the player's inventory window, so held slot 0 is window slot
        // 36.
        const auto held = server.get_player_slot(attacker, 36U + snap->held_slot);
        // An empty hand becomes 0, which is_sword rejects. A sword id therefore implies that held
        // has a value, and the enchantment loop relies on that.
        const std::int16_t id = held && held->count > 0 ? held->item_id : std::int16_t{0};
        double damage = base_damage(id);
        if (is_sword(id)) {
            std::int32_t own = 0;
            for (const auto& [e, lvl] : held->enchants())
                if (e == 16) own = std::max<std::int32_t>(own, lvl);
            const bool team_sharp = teams.contains(color) && teams.at(color).upgrades.sharpness;
            // The higher of the item's level and the team's single level counts; they do not add
            // up. Item 267 at level 2 does 6.0 plus 2.5, or 8.5, with or without the team upgrade.
            damage += 1.25 * std::max<std::int32_t>(own, team_sharp ? 1 : 0);
        }
        m.health -= static_cast<float>(damage);
        // Further hits do nothing until step_mob has counted this down, which takes 10 ticks.
        m.hurt_cooldown_ticks = 10;
        const bool tall = m.is_golem;
        // The push is tried on each axis separately, so a mob against a wall still slides along
        // it. The z test uses the x position that was just settled.
        const double nx = l.x - std::sin(yaw) * 0.4;
        const BlockPos bx = block_at(nx, l.y, l.z);
        if (mob_space_clear(server, world, bx.x, bx.y, bx.z, tall)) l.x = nx;
        const double nz = l.z + std::cos(yaw) * 0.4;
        const BlockPos bz = block_at(l.x, l.y, nz);
        if (mob_space_clear(server, world, bz.x, bz.y, bz.z, tall)) l.z = nz;
        m.vertical_velocity = 0.25;
        if (m.entity_id.raw() != 0) server.send_entity_status(world, m.entity_id.raw(), 2);
        server.play_sound_world(world, tall ? "mob.irongolem.hit" : "mob.silverfish.hit", l.x, l.y,
                                l.z, 1.0F, 1.0F);
        if (m.health <= 0.0F) {
            if (m.entity_id.raw() != 0) {
                server.send_entity_status(world, m.entity_id.raw(), 3);
                server.despawn_entity(world, m.entity_id);
            }
            server.play_sound_world(world, tall ? "mob.irongolem.death" : "mob.silverfish.kill",
                                    l.x, l.y, l.z, 1.0F, 1.0F);
            // Erasing ends the life of m and l, so the status, despawn and sound calls must come
            // before it.
            arena_mobs.erase(it);
        } else if (m.entity_id.raw() != 0) {
            server.update_mob_name(world, m.entity_id, format_mob_nametag(m, is_english(server)));
            server.move_entity(world, m.entity_id, l, std::nullopt);
        }
        return true;
    }

    const auto npc = npc_info(entity);
    if (!npc) return false;
    const Location& n = npc->second;
    // NPC reach is measured from the player's feet. A click from too far away opens nothing but
    // still returns true.
    if (dist2(at.x, at.y, at.z, n.x, n.y, n.z) <= 42.25) {
        if (npc->first == ArenaNpcRole::Upgrades)
            (void)open_upgrades(attacker, hooks, server);
        else
            (void)open_shop_category(attacker, "quick_buy", hooks, server);
    }
    return true;
}

}  // namespace orvane::dizeraz
