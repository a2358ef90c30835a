// Clicks on players, NPCs, mobs and objects, and the melee hit on a player:
// damage, the invulnerability window, critical and Sharpness effects,
// knockback and the attacker's sprint reset.
#include "orvane/server/play/melee.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "orvane/anticheat/engine.hpp"
#include "orvane/common/saturate.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/server/anticheat_bridge/block_lookup.hpp"
#include "orvane/server/anticheat_bridge/bridge.hpp"
#include "orvane/server/api/operations.hpp"
#include "orvane/server/chunks/services.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/play/blocks.hpp"
#include "orvane/server/play/handler.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/sim/combat.hpp"
#include "orvane/server/sim/damage.hpp"

namespace orvane::server::play::handler {

namespace {

namespace cb = protocol::packets::play::clientbound;
using anticheat::Aabb;

constexpr std::int8_t kStrength = 5, kResistance = 11, kBlindness = 15, kWeakness = 18;
// Each limit is a square, so distances are compared without a square root: 6 blocks for an attack,
// 7 in creative, 8.5 on a fireball and 6.5 for a click that is not an attack.
constexpr double kAttackReachSq = 36.0, kCreativeAttackReachSq = 49.0, kFireballReachSq = 72.25,
                 kInteractReachSq = 42.25;

enum class TargetKind : std::uint8_t { Player, Npc, Mob, Object };

// What a click resolved to, copied out of the live tables so that no lock is held while it is
// used. `player` is set only for Player and `npc_id` only for Npc; `fireball` can be true only for
// Object. `box` is what reach is measured against, while `location` stays the entity's own
// position.
struct Target {
    TargetKind kind = TargetKind::Player;
    std::shared_ptr<ConnectedPlayer> player;
    std::optional<std::string> npc_id;
    types::Location location;
    Aabb box;
    bool fireball = false;
};

// Uses the chunk clock when one is set and the engine clock otherwise.
std::uint64_t stamp_now(const ServerInner& server) {
    const std::uint64_t ms =
        server.chunks && server.chunks->clock_ms ? server.chunks->clock_ms() : server.engine_ms();
    // Adding one keeps a stamp taken at time 0 apart from a field that holds zero, and the largest
    // value is returned as it is because adding to it would wrap to 0.
    return ms == UINT64_MAX ? ms : ms + 1;
}

// Refuses zero, negative, subnormal, infinite and NaN values in one test. melee_hit applies it
// after the defence reductions, after the event and to the window total, since each of these can
// yield a new value.
bool positive_normal(float v) {
    return std::isnormal(v) && v > 0.0F;
}

// `at` is the middle of the feet, so the box is 0.6 wide, 1.8 high and starts at at.y. It is the
// same for a sneaking player.
Aabb player_box(const types::Location& at) {
    return Aabb{at.x - 0.3, at.y, at.z - 0.3, at.x + 0.3, at.y + 1.8, at.z + 0.3};
}

// The amplifier is reread as a signed byte, so 255 comes out as -1. An empty result means the
// effect is not active at `tick`, which is different from amplifier 0, the first level.
std::optional<std::int8_t> effect(const ConnectedPlayer& p, std::int8_t id, std::uint64_t tick) {
    const auto a = p.effect_amplifier(id, tick);
    if (!a) return std::nullopt;
    return static_cast<std::int8_t>(*a);
}

// A mob's box also covers where it stood before a small move in the last five ticks.
Aabb lag_compensated_mob_box(const ServerInner& server, types::EntityId id, std::uint8_t type,
                             const types::Location& now) {
    Aabb box = mob_aabb_for(type, now);
    if (server.game) {
        if (const auto prev = server.game->entities.mob_prev_location(id)) {
            const std::uint64_t tick = server.current_tick();
            // A stored tick that is not behind the current one counts as age 0; a plain unsigned
            // subtraction would wrap to a huge age and drop the old box.
            const std::uint64_t age = tick > prev->tick ? tick - prev->tick : 0;
            const auto& b = prev->location;
            const double dx = now.x - b.x, dz = now.z - b.z;
            // The limits are 1.5 blocks up or down and 1.5 blocks across (2.25 is the square). A
            // longer jump is treated as a relocation, because joining the two boxes would make
            // everything between them hittable.
            if (age < 6 && std::abs(now.y - b.y) <= 1.5 && dx * dx + dz * dz <= 2.25) {
                const Aabb old = mob_aabb_for(type, b);
                box = Aabb{std::min(box.min_x, old.min_x), std::min(box.min_y, old.min_y),
                           std::min(box.min_z, old.min_z), std::max(box.max_x, old.max_x),
                           std::max(box.max_y, old.max_y), std::max(box.max_z, old.max_z)};
            }
        }
    }
    // The margin goes on after the join. A mob of default size that moved from x 10 to x 11 covers
    // 9.55 to 11.45, and 9.30 to 11.70 with the margin. The same box serves both the reach test
    // and the anticheat check.
    box.min_x -= 0.25, box.max_x += 0.25;
    box.min_z -= 0.25, box.max_z += 0.25;
    box.min_y -= 0.15, box.max_y += 0.15;
    return box;
}

// Players, NPCs, mobs and objects in that order, each only in the attacker's world.
std::optional<Target> find_target(ServerInner& server, std::int32_t id, const std::string& world) {
    const types::EntityId eid(id);
    // A player with this id in another world does not end the search; the lookup goes on to the
    // entity tables.
    if (auto p = player_by_entity_id(server, eid); p && p->current_world() == world) {
        Target t;
        t.player = std::move(p);
        {
            // The read lock covers only the copy of the location, so the box is built from one
            // consistent position.
            auto lock = t.player->state.read();
            t.location = lock->location;
        }
        t.box = player_box(t.location);
        return t;
    }
    if (!server.game) return std::nullopt;
    auto& e = server.game->entities;
    if (auto npc =
            e.npcs.with_value_shared(eid,
                                     [&](const entities::NpcEntry& n) -> std::optional<Target> {
                                         if (n.definition.world != world) return std::nullopt;
                                         Target t;
                                         t.kind = TargetKind::Npc;
                                         t.npc_id = n.definition.id;
                                         t.location = n.definition.location;
                                         t.box = player_box(t.location);
                                         return t;
                                     });
        npc) {
        return *npc;
    }
    // The callback only copies the world match, type and location. The box is built after it
    // returns, because lag_compensated_mob_box goes back to the entity tables for the previous
    // location.
    if (auto mob = e.mobs.with_value_shared(
            eid,
            [&](const entities::MobEntry& m) {
                return std::make_pair(m.world == world, std::make_pair(m.mob_type, m.location));
            });
        mob) {
        // The id was found but in another world, so the search ends here and the objects are not
        // tried.
        if (!mob->first) return std::nullopt;
        Target t;
        t.kind = TargetKind::Mob;
        t.location = mob->second.second;
        t.box = lag_compensated_mob_box(server, eid, mob->second.first, t.location);
        return t;
    }
    if (auto obj = e.objects.with_value_shared(
            eid,
            [&](const entities::ObjectEntityEntry& o) {
                return std::make_pair(o.world == world, std::make_pair(o.object_type, o.location));
            });
        obj) {
        if (!obj->first) return std::nullopt;
        Target t;
        t.kind = TargetKind::Object;
        t.location = obj->second.second;
        t.box = object_aabb_for(obj->second.first, t.location);
        // The flag does two things in handle_use_entity: it selects the longest reach and it
        // leaves the object out of the anticheat's box check.
        t.fireball = obj->second.first == 63 || obj->second.first == 64;
        return t;
    }
    return std::nullopt;
}

// Hands the findings to the bridge and reduces its verdict to one answer: true when the hit must
// not go on, either because it was cancelled or because the player was removed. Callers that
// ignore the result want only the reporting.
bool attack_checks_stop(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& attacker,
                        anticheat::Findings findings) {
    const auto verdict =
        anticheat_bridge::process_violations(server, attacker, std::move(findings));
    return verdict.cancel || verdict.removed;
}

// The player target as the anticheat's attack check wants it.
anticheat::Findings check_player_attack(ServerInner& server, const ConnectedPlayer& attacker,
                                        const ConnectedPlayer& target,
                                        const types::Location& target_at,
                                        const std::string& world) {
    const anticheat_bridge::SingleWorldBlockLookup lookup(world, server.worlds.get());
    return server.anticheat->check_attack(attacker.uuid(), target.uuid(), target.entity_id.raw(),
                                          lookup, target_at, server.engine_ms(),
                                          server.current_tick());
}

// The hit itself, once the interaction event let it through.
void melee_hit(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& attacker,
               const std::shared_ptr<ConnectedPlayer>& target, const std::string& world) {
    // The interaction event has run since handle_use_entity looked at these conditions, and its
    // handlers may have changed them, so death and visibility are tested again. The hidden pair is
    // ordered: the player who hits comes first, then the target.
    if (target->dead.load(std::memory_order_acquire)) return;
    if (server.hidden_players.contains({attacker->uuid(), target->uuid()})) return;
    {
        auto cfg = server.live_config.read();
        if (!cfg->world.pvp) return;
    }
    types::Location target_at;
    {
        auto lock = target->state.read();
        // The game mode, the abilities and the location are read under one lock, so they describe
        // the same moment. This location then feeds both the anticheat check and the knockback.
        if (lock->gamemode == types::GameMode::Spectator || lock->abilities.invulnerable) return;
        target_at = lock->location;
    }
    if (server.anticheat) {
        if (attack_checks_stop(server, attacker,
                               check_player_attack(server, *attacker, *target, target_at, world)))
            return;
        // Even when the check above lets this hit through, a suppression already in force for the
        // player ends it.
        if (server.anticheat->is_attack_suppressed(attacker->uuid(), server.engine_ms())) return;
    }

    combat::MeleeInput input;
    types::Location at;
    {
        auto lock = attacker->state.read();
        const auto& inv = lock->inventory;
        // The hotbar starts at slot 36. Limiting held_slot to 8 keeps the index at 44 or below,
        // whatever value is stored.
        input.held = inv.slots[36 + std::min<std::uint8_t>(inv.held_slot, 8)];
        at = lock->location;
        input.sprinting = lock->sprinting;
    }
    // A stack with no valid id or no count is treated as an empty hand, so the damage formula
    // never sees it.
    if (input.held && (input.held->item_id < 1 || input.held->count < 1)) input.held.reset();
    bool supported = false;
    if (auto w = server.worlds->get_world(world)) {
        auto id_at = [&](std::int32_t dy) {
            // The conversion saturates, so a huge y can become INT32_MAX, where adding dy would
            // overflow; in that case y is used unchanged.
            const std::int32_t y = common::saturating_floor_i32(at.y);
            const types::BlockPos p{common::saturating_floor_i32(at.x), y == INT32_MAX ? y : y + dy,
                                    common::saturating_floor_i32(at.z)};
            // The shift drops the four metadata bits and leaves the block id. A chunk that is not
            // loaded gives 0, which matches none of the ids tested below.
            return static_cast<std::uint16_t>(w->get_block_if_loaded_or_empty(p).value_or(0) >> 4);
        };
        const std::uint16_t feet = id_at(0), above = id_at(1);
        // Both the layer at the feet and the one above count, so a player whose feet are clear but
        // whose upper body is in liquid is still in liquid.
        input.in_liquid = (feet >= 8 && feet <= 11) || (above >= 8 && above <= 11);
        input.on_climbable = feet == 65 || feet == 106 || above == 65 || above == 106;
        supported = is_server_supported_on_ground(*w, at.x, at.y, at.z, attacker->protocol_version);
    }
    {
        // handle_movement stores this value: the y change of the last airborne move with a
        // position, or 0 on the ground, while riding and after a rollback.
        auto g = attacker->last_air_dy.lock();
        input.vertical_velocity = *g;
    }
    // One tick value serves all the effect lookups, so an effect cannot count as active for one
    // part of the hit and expired for another.
    const std::uint64_t tick = server.current_tick();
    input.strength = effect(*attacker, kStrength, tick);
    input.weakness = effect(*attacker, kWeakness, tick);
    // Either the stored ground flag or the server's own support test is enough, so a player
    // standing on a block is on the ground even if the stored flag says otherwise.
    input.on_ground = at.on_ground || supported;
    input.blind = attacker->effect_amplifier(kBlindness, tick).has_value();
    input.riding =
        server.game && server.game->passengers.vehicle_by_passenger.contains(attacker->uuid());
    const combat::MeleeAttack hit = combat::compute_melee_attack(input);

    std::array<std::optional<types::ItemStack>, 4> armor;
    {
        auto lock = target->state.read();
        // Armour sits in inventory slots 5 to 8. The stacks are copied so that the reductions run
        // without the target's lock.
        for (std::size_t i = 0; i < 4; ++i) armor[i] = lock->inventory.slots[5 + i];
    }
    const float damage = combat::apply_defense_reductions(hit.damage, plugin::DamageCause::Melee,
                                                          target->is_sword_blocking(), armor,
                                                          effect(*target, kResistance, tick));
    // Damage that the defences reduced to nothing ends the hit here, before the event and before
    // any sprint reset.
    if (!positive_normal(damage)) return;

    float amount = damage, dealt = 0.0F;
    {
        // From hurt_ticks 11 up the target is inside the window, and only damage beyond the last
        // hit counts. With last_damage 4, a hit of 6.5 gives amount 2.5 and dealt 4, while a hit
        // of 4 or less stops here without an event. The lock is released before the event fires,
        // so the decision is taken again further down.
        auto g = target->hurt_state.lock();
        if (g->hurt_ticks >= 11) {
            if (damage <= g->last_damage) return;
            amount = damage - g->last_damage;
            dealt = g->last_damage;
        }
    }
    // Both epochs are noted before the event, so a teleport or push made by a handler shows up as
    // a difference when the knockback is due.
    const std::uint64_t teleports = target->teleport_epoch.load(std::memory_order_acquire);
    const std::uint64_t pushes = target->velocity_epoch.load(std::memory_order_acquire);
    plugin::PlayerDamageEvent event{target->uuid(), amount, plugin::DamageCause::Melee,
                                    attacker->uuid(), false};
    server.event_bus->fire(event);
    // Handlers may change the amount, so from here on the event's value counts and the one
    // computed above does not.
    const float a = event.amount;
    if (event.cancelled || !positive_normal(a)) return;
    // A handler can kill either player or move one to another world, so everything that ties the
    // two together is tested again.
    if (attacker->dead.load(std::memory_order_acquire) ||
        target->dead.load(std::memory_order_acquire) || attacker->current_world() != world ||
        target->current_world() != world)
        return;
    bool target_on_ground = false;
    {
        auto lock = target->state.read();
        if (lock->gamemode == types::GameMode::Creative ||
            lock->gamemode == types::GameMode::Spectator || lock->abilities.invulnerable)
            return;
        target_on_ground = target_at.on_ground;
    }

    std::uint8_t decision = kHitNone;
    {
        // Deciding and updating happen under one lock, so two hits landing together cannot both
        // open a window. Continuing the example with dealt 4, a handler that raises 2.5 to 3 gives
        // total 7: last_damage becomes 7 and only the 3 is applied. A partial hit leaves
        // hurt_ticks alone, so it does not extend the window.
        auto g = target->hurt_state.lock();
        const bool fresh = g->hurt_ticks <= 10;
        const float total = fresh ? a : dealt + a;
        if (positive_normal(total)) {
            if (fresh) {
                g->hurt_ticks = 20;
                g->last_damage = total;
                decision = kHitFull;
            } else if (total > g->last_damage) {
                g->last_damage = total;
                decision = kHitPartial;
            }
        }
    }
    if (decision == kHitNone || !server.game) return;
    SimContext& sim = server.game->sim;
    // A hit inside the window only tops up the damage: no effects, no knockback and no sprint
    // reset.
    if (decision == kHitPartial) {
        apply_post_event_damage_with_decision(sim, target, kHitPartial, a, attacker->uuid(),
                                              plugin::DamageCause::Melee);
        return;
    }
    const std::int32_t target_eid = target->entity_id.raw();
    if (hit.critical) broadcast_world(server, world, cb::Animation{target_eid, 4});
    if (hit.sharpness > 0) broadcast_world(server, world, cb::Animation{target_eid, 5});
    // Knockback is dropped if the target died, was teleported or was given another velocity since
    // the epochs were noted. Otherwise this push would override the newer movement.
    if (!target->dead.load(std::memory_order_acquire) &&
        target->teleport_epoch.load(std::memory_order_acquire) == teleports &&
        target->velocity_epoch.load(std::memory_order_acquire) == pushes) {
        // The direction comes from the positions copied before the event, not from where the
        // players stand now.
        const auto v = combat::compute_melee_knockback(at.x, at.y, at.z, at.yaw, target_at.x,
                                                       target_at.y, target_at.z, target_on_ground,
                                                       hit.knockback, input.sprinting ? 1 : 0);
        api::apply_velocity_with_grace(server, *target, v.x, v.y, v.z, 0);
    }
    if (input.sprinting) {
        {
            // The flag is cleared before current_metadata is called, so the broadcast shows the
            // player no longer sprinting. The next hit gets the sprint bonus only after sprinting
            // has been set again.
            auto lock = attacker->state.lock();
            lock->sprinting = false;
        }
        broadcast_world(
            server, world,
            cb::EntityMetadataPacket{attacker->entity_id.raw(), attacker->current_metadata()});
    }
    // hurt_state was already updated above, so the decision is passed along with the amount. The
    // damage comes last, after the effects, the knockback and the sprint reset.
    apply_post_event_damage_with_decision(sim, target, kHitFull, a, attacker->uuid(),
                                          plugin::DamageCause::Melee);
}

}  // namespace

// `w` is half the width, so the default box is 0.9 wide and 1.8 high and type 63 gets 16 by 8.
// Boxes are centred on x and z and start at at.y.
anticheat::Aabb mob_aabb_for(std::uint8_t mob_type, const types::Location& at) {
    double h = 1.8, w = 0.45;
    switch (mob_type) {
        case 55:
        case 62:
            h = 2.0, w = 1.0;
            break;
        case 60:
            h = 0.3, w = 0.2;
            break;
        case 63:
            h = 8.0, w = 8.0;
            break;
        case 99:
            h = 2.9, w = 0.7;
            break;
        default:
            break;
    }
    return Aabb{at.x - w, at.y, at.z - w, at.x + w, at.y + h, at.z + w};
}

// `b` moves the bottom and `h` is the top, both measured from at.y. For types 63 and 64 the box
// runs from 0.9 below to 1.9 above, so it is 2.8 high.
anticheat::Aabb object_aabb_for(std::uint8_t object_type, const types::Location& at) {
    double w = 0.35, b = 0.0, h = 0.7;
    if (object_type == 50) {
        w = 0.49, h = 0.98;
    } else if (object_type == 63 || object_type == 64) {
        w = 1.4, b = -0.9, h = 1.9;
    }
    return Aabb{at.x - w, at.y + b, at.z - w, at.x + w, at.y + h, at.z + w};
}

// Clamping the eye to the box gives the nearest point of the box, so an eye inside it has distance
// 0. An eye at x 0 and a box from x 3 to 3.6, level on the other axes, gives 9. Each minimum must
// not exceed its maximum, or std::clamp is undefined.
double eye_to_box_dist_sq(double x, double y, double z, const anticheat::Aabb& box) {
    const double dx = x - std::clamp(x, box.min_x, box.max_x);
    const double dy = y - std::clamp(y, box.min_y, box.max_y);
    const double dz = z - std::clamp(z, box.min_z, box.max_z);
    return dx * dx + dy * dy + dz * dz;
}

// Resolves the id, tests the reach, lets the anticheat and then the event refuse the click, and
// passes only attacks on players to melee_hit. Unknown ids and targets in another world are
// dropped silently.
void handle_use_entity(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                       std::int32_t target_entity_id, EntityClick click) {
    // A click on an entity ends a running dig and refreshes the interaction time, even if the
    // click itself is refused below.
    player->digging.store(false, std::memory_order_release);
    player->dig_started_ms.store(0, std::memory_order_release);
    player->last_interact_ms.store(stamp_now(server), std::memory_order_release);
    const bool attack = click == EntityClick::Attack;

    if (target_entity_id == player->entity_id.raw()) {
        // Only the anticheat hears of a self-attack.
        if (!attack || !server.anticheat) return;
        // The read lock is a temporary that ends with this statement, so the check below runs
        // without it.
        const types::Location at = player->state.read()->location;
        (void)attack_checks_stop(
            server, player,
            check_player_attack(server, *player, *player, at, player->current_world()));
        return;
    }
    if (player->dead.load(std::memory_order_acquire)) return;
    types::Location at;
    bool sneaking = false;
    types::GameMode mode = types::GameMode::Survival;
    {
        auto lock = player->state.read();
        at = lock->location;
        sneaking = lock->sneaking;
        mode = lock->gamemode;
    }
    if (mode == types::GameMode::Spectator) return;
    // While a teleport is pending, the server's position and the client's can differ, so an attack
    // could not be measured fairly. Other clicks still pass.
    if (attack && server.anticheat && server.anticheat->has_pending_teleport(player->uuid()))
        return;
    const std::string world = player->current_world();
    const double eye_y = at.y + eye_height(sneaking, player->protocol_version);

    auto target = find_target(server, target_entity_id, world);
    if (!target) return;
    if (target->kind == TargetKind::Player) {
        if (target->player->dead.load(std::memory_order_acquire)) return;
        // Hiding blocks attacks only; another click on a hidden player continues.
        if (attack && server.hidden_players.contains({player->uuid(), target->player->uuid()}))
            return;
    }

    double limit = kInteractReachSq;
    if (attack) {
        // The fireball limit comes first, so it also replaces the creative limit.
        limit = target->fireball                    ? kFireballReachSq
                : mode == types::GameMode::Creative ? kCreativeAttackReachSq
                                                    : kAttackReachSq;
    }
    const bool in_reach = eye_to_box_dist_sq(at.x, eye_y, at.z, target->box) <= limit;
    const bool boxed_for_anticheat =
        (target->kind == TargetKind::Mob || target->kind == TargetKind::Object) &&
        !target->fireball;
    // An attack out of reach does nothing in the game, but the anticheat still gets to see it. The
    // verdict is ignored because the click ends here either way.
    if (!in_reach) {
        if (!attack || !server.anticheat) return;
        if (target->kind == TargetKind::Player) {
            bool pvp = true;
            {
                auto cfg = server.live_config.read();
                pvp = cfg->world.pvp;
            }
            bool hittable = false;
            types::Location target_at;
            {
                auto lock = target->player->state.read();
                hittable =
                    lock->gamemode != types::GameMode::Spectator && !lock->abilities.invulnerable;
                target_at = lock->location;
            }
            // These are the same conditions under which melee_hit would refuse the hit, so the
            // anticheat is not told of an attack that could not have done damage at any distance.
            if (pvp && hittable) {
                (void)attack_checks_stop(
                    server, player,
                    check_player_attack(server, *player, *target->player, target_at, world));
            }
        } else if (boxed_for_anticheat) {
            const anticheat_bridge::SingleWorldBlockLookup lookup(world, server.worlds.get());
            (void)attack_checks_stop(server, player,
                                     server.anticheat->check_attack_with_aabb(
                                         player->uuid(), target->box, target_entity_id, lookup,
                                         server.engine_ms(), server.current_tick()));
        }
        return;
    }
    // Mobs and objects are checked before the event. A player target in reach is checked in
    // melee_hit instead, so one click does not report the same attack twice.
    if (attack && boxed_for_anticheat && server.anticheat) {
        const anticheat_bridge::SingleWorldBlockLookup lookup(world, server.worlds.get());
        if (attack_checks_stop(server, player,
                               server.anticheat->check_attack_with_aabb(
                                   player->uuid(), target->box, target_entity_id, lookup,
                                   server.engine_ms(), server.current_tick())))
            return;
    }

    plugin::PlayerInteractEntityEvent event{target->npc_id, player->uuid(), target_entity_id,
                                            attack, false};
    server.event_bus->fire(event);
    // For NPCs, mobs and objects the event is the last step taken here.
    if (event.cancelled || !attack || target->kind != TargetKind::Player) return;
    melee_hit(server, player, target->player, world);
}

}  // namespace orvane::server::play::handler
