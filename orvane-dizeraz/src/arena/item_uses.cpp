// What a player does with an item the arena handles itself: potions, Magic
// Milk and golden apples, ender pearls, buckets, and the thrown or summoned
// special items; and the held-item helpers they take the item with.
#include <cmath>
#include <numbers>

#include "orvane/dizeraz/arena/item_uses.hpp"
#include "support.hpp"
#include "texts.hpp"

namespace orvane::dizeraz {

using namespace arena_detail;
using dizeraz_api::SpecialItemKind;

namespace {

// Tries just the one slot, with no search elsewhere; callers that want a fallback add it
// themselves.
bool takes(plugin::ServerHandle& server, const Uuid& player, std::uint32_t slot, std::int16_t id,
           bool check, std::int16_t damage) {
    return server.consume_one_from_slot_if(player, slot, id, check, damage).has_value();
}

// The standard item of a kind, for the damage check.
std::optional<std::pair<std::int16_t, std::int16_t>> standard_item(SpecialItemKind kind) {
    switch (kind) {
        case SpecialItemKind::Bedbug:
            return std::pair<std::int16_t, std::int16_t>{383, 60};
        case SpecialItemKind::DreamDefender:
            return std::pair<std::int16_t, std::int16_t>{383, 99};
        case SpecialItemKind::InvisibilityPotion:
            return std::pair<std::int16_t, std::int16_t>{373, 8206};
        case SpecialItemKind::SpeedPotion:
            return std::pair<std::int16_t, std::int16_t>{373, 8226};
        case SpecialItemKind::JumpPotion:
            return std::pair<std::int16_t, std::int16_t>{373, 8203};
        default:
            return std::nullopt;
    }
}

// The damage value is checked only when the item id is the standard one for its kind. A speed
// potion with id 373 gives {true, 8226}, so a different potion sharing that id is not used up; the
// same kind under another id gives {false, 0}.
std::pair<bool, std::int16_t> standard_check(SpecialItemKind kind, std::int16_t item_id) {
    const auto s = standard_item(kind);
    if (s && s->first == item_id) return {true, s->second};
    return {false, 0};
}

// Faces follow the Minecraft order: down, up, north, south, west, east. The default branch would
// also take values above 5 as east, so callers test the range first.
BlockPos step_face(BlockPos p, std::uint8_t face) {
    switch (face) {
        case 0:
            return p.offset(0, -1, 0);
        case 1:
            return p.offset(0, 1, 0);
        case 2:
            return p.offset(0, 0, -1);
        case 3:
            return p.offset(0, 0, 1);
        case 4:
            return p.offset(-1, 0, 0);
        default:
            return p.offset(1, 0, 0);
    }
}

void red(plugin::ServerHandle& server, const Uuid& player, types::LocalText text) {
    (void)server.send_message(
        player, colored(std::string(text.in(server.language())), types::ChatColor::Red));
}

// Compares block ids without their metadata: air, flowing and still water and lava, tall grass,
// dead bush, fire, snow layer and vines give way to water.
bool replaceable_by_water(types::BlockState s) {
    switch (s.id()) {
        case 0:
        case 8:
        case 9:
        case 10:
        case 11:
        case 31:
        case 32:
        case 51:
        case 78:
        case 106:
            return true;
        default:
            return false;
    }
}

// Yaw 0 faces positive z, yaw 90 faces negative x, and a positive pitch looks down. The result has
// the length of speed: yaw 90, pitch 0 and speed 1.5 give about (-1.5, 0, 0).
Velocity3 look(float yaw_deg, float pitch_deg, double speed) {
    const double yaw = yaw_deg * std::numbers::pi / 180.0;
    const double pitch = pitch_deg * std::numbers::pi / 180.0;
    return {-std::sin(yaw) * std::cos(pitch) * speed, -std::sin(pitch) * speed,
            std::cos(yaw) * std::cos(pitch) * speed};
}

double eye_height(plugin::ServerHandle& server, const Uuid& player) {
    return server.is_player_sneaking(player) ? 1.27 : 1.62;
}

}  // namespace

// Rounds down and not towards zero, so x = -0.3 lies in block -1. NaN becomes 0 and values beyond
// the 32-bit range are clamped, because casting them directly would be undefined behaviour.
types::BlockPos block_at(double x, double y, double z) {
    auto floor_i32 = [](double v) -> std::int32_t {
        if (std::isnan(v)) return 0;
        const double f = std::floor(v);
        if (f <= -2147483648.0) return INT32_MIN;
        if (f >= 2147483647.0) return INT32_MAX;
        return static_cast<std::int32_t>(f);
    };
    return {floor_i32(x), floor_i32(y), floor_i32(z)};
}

// ---- held-item helpers ----

void consume_held_item_one(plugin::ServerHandle& server, const Uuid& player, std::uint8_t held) {
    consume_held_item_exact(server, player, held, std::nullopt);
}

// With an id, the hand is passed as the preferred slot for that item. Without one, a single item
// of whatever lies in the hand is taken, from that slot alone.
void consume_held_item_exact(plugin::ServerHandle& server, const Uuid& player, std::uint8_t held,
                             std::optional<std::int16_t> item_id) {
    // Hotbar positions 0 to 8 are slots 36 to 44 in the player's inventory window, so held
    // position 2 is slot 38.
    const std::uint32_t slot = 36U + held;
    if (item_id) {
        (void)consume_slot_or_inventory_if(server, player, slot, *item_id, false, 0);
        return;
    }
    // The id and damage just read are passed as conditions of the take, so nothing is removed if
    // the slot holds a different item by then.
    const auto stack = server.get_player_slot(player, slot);
    if (!stack || stack->item_id <= 0 || stack->count <= 0) return;
    (void)takes(server, player, slot, stack->item_id, true, stack->damage);
}

bool consume_held_item_matching(plugin::ServerHandle& server, const Uuid& player, std::uint8_t held,
                                std::int16_t item_id, bool check_damage, std::int16_t damage) {
    return consume_slot_or_inventory_if(server, player, 36U + held, item_id, check_damage, damage);
}

// The given slot may be stale by the time the use is handled. If it no longer holds the item, the
// search goes on with the slot held now as the preferred one, or with no preference when the
// player has no snapshot.
bool consume_slot_or_item_id(plugin::ServerHandle& server, const Uuid& player, std::uint32_t slot,
                             std::int16_t item_id, bool check_damage, std::int16_t damage) {
    if (takes(server, player, slot, item_id, check_damage, damage)) return true;
    const auto snap = server.get_player(player);
    const std::optional<std::uint32_t> prefer =
        snap ? std::optional<std::uint32_t>(36U + snap->held_slot) : std::nullopt;
    return consume_slot_or_inventory_if(server, player, prefer, item_id, check_damage, damage);
}

// Tries the hand first, then the main inventory and hotbar, slots 9 to 44, leaving out the
// crafting and armour slots below 9. It stops at the first success, so at most one item is
// converted.
bool replace_held_item_by_id(plugin::ServerHandle& server, const Uuid& player, std::uint8_t held,
                             std::int16_t expected, const types::ItemStack& replacement) {
    const std::uint32_t first = 36U + held;
    if (server.convert_one_item_in_slot(player, first, expected, replacement)) return true;
    for (std::uint32_t slot = 9; slot <= 44; ++slot) {
        if (slot == first) continue;
        if (server.convert_one_item_in_slot(player, slot, expected, replacement)) return true;
    }
    return false;
}

// A raw state is the block id times 16 plus metadata. Values below 16 are air, and 128 to 191 are
// ids 8 to 11, water and lava. Everything else blocks, even plants a player could walk through.
bool is_passable_state(types::BlockState s) {
    return s.raw() < 16 || (s.raw() >= 128 && s.raw() <= 191);
}

// Needs the block at the feet and the one above it to be passable; a tall mob needs a third. The
// third is read only when the first two are free and the mob is tall.
bool mob_space_clear(plugin::ServerHandle& server, std::string_view world, std::int32_t x,
                     std::int32_t y, std::int32_t z, bool tall) {
    const BlockPos p{x, y, z};
    if (!is_passable_state(server.get_block_in(world, p))) return false;
    const bool above = is_passable_state(server.get_block_in(world, p.offset(0, 1, 0)));
    if (!above || !tall) return above;
    return is_passable_state(server.get_block_in(world, p.offset(0, 2, 0)));
}

// ---- uses ----

bool ArenaRuntime::may_act(const Uuid& player) const {
    // Gate for the item uses below. Once it has returned true the player is known to be in the
    // map, which is why the callers can use players.at without a further check.
    if (state != ArenaState::Playing || spectators.contains(player)) return false;
    const auto it = players.find(player);
    return it != players.end() && it->second.alive && !it->second.eliminated;
}

// Gives nothing when the player may not act or the server has no snapshot. A player without a team
// is reported as Red.
std::optional<SpecialUseContext> ArenaRuntime::prepare_special_interact(
    const Uuid& player, plugin::ServerHandle& server) const {
    if (!may_act(player)) return std::nullopt;
    const auto snap = server.get_player(player);
    if (!snap) return std::nullopt;
    return SpecialUseContext{config.id, snap->location,
                             players.at(player).team.value_or(TeamColor::Red), snap->held_slot};
}

// The return value says whether the use was handled, not whether it worked: false for a player who
// may not act or a kind not drunk or eaten here, true even when no item could be taken.
bool ArenaRuntime::execute_consumable_with_damage(const Uuid& player, SpecialItemKind kind,
                                                  std::uint32_t slot, std::int16_t item_id,
                                                  bool check_damage, std::int16_t damage,
                                                  plugin::ServerHandle& server) {
    const types::ServerLanguage language = server.language();
    if (!may_act(player)) return false;
    // A caller that asks for no damage check still gets the standard one if the item id is the
    // usual one for the kind.
    if (!check_damage) std::tie(check_damage, damage) = standard_check(kind, item_id);
    // Unsupported kinds are turned away before the item is taken, so a wrong kind never costs the
    // player anything.
    switch (kind) {
        case SpecialItemKind::InvisibilityPotion:
        case SpecialItemKind::SpeedPotion:
        case SpecialItemKind::JumpPotion:
        case SpecialItemKind::MagicMilk:
        case SpecialItemKind::GoldenApple:
            break;
        default:
            return false;
    }
    // Nothing was taken, so no effect is given, but the use still counts as handled.
    if (!consume_slot_or_item_id(server, player, slot, item_id, check_damage, damage)) return true;
    MatchPlayerState& p = players.at(player);
    switch (kind) {
        case SpecialItemKind::InvisibilityPotion: {
            server.add_potion_effect(player, 14, 0, 600);
            server.set_invisible(player, true);
            // Same length as the potion effect, 600 ticks or 30 seconds. player_timers counts this
            // down and makes the player visible again at zero, so the two durations must be
            // changed together.
            p.invisibility_ticks = 600;
            // The present position becomes the first footstep sample, so the first check in
            // player_timers already has something to compare with. Without a snapshot it starts
            // empty and the first check merely records.
            if (const auto snap = server.get_player(player))
                p.last_footstep =
                    std::array<double, 3>{snap->location.x, snap->location.y, snap->location.z};
            else
                p.last_footstep.reset();
            break;
        }
        case SpecialItemKind::SpeedPotion:
            // Strength counts from zero, so this is Speed II for 45 seconds; the jump potion
            // below, with 4, is Jump Boost V for the same time.
            server.add_potion_effect(player, 1, 1, 900);
            break;
        case SpecialItemKind::JumpPotion:
            server.add_potion_effect(player, 8, 4, 900);
            break;
        case SpecialItemKind::MagicMilk:
            // Drinking again sets the timer back to 600 ticks and does not add to what is left;
            // player_timers counts it down.
            p.trap_immunity_ticks = 600;
            (void)server.send_message(
                player,
                colored(
                    std::string(texts::text("arena.item_uses.you_drank_magic_milk").in(language)),
                    types::ChatColor::Aqua));
            break;
        default:  // golden apple
            server.add_potion_effect(player, 10, 1, 100);
            server.add_potion_effect(player, 22, 0, 2400);
            break;
    }
    return true;
}

bool ArenaRuntime::execute_consumable(const Uuid& player, SpecialItemKind kind, std::uint32_t slot,
                                      std::int16_t item_id, plugin::ServerHandle& server) {
    return execute_consumable_with_damage(player, kind, slot, item_id, false, 0, server);
}

// Takes the pearl first, then spawns the visible entity and records a matching flight entry with
// the same origin and velocity. The entry goes into the list that the arena's tick works from.
bool ArenaRuntime::execute_ender_pearl(const Uuid& player, const types::Location& at,
                                       std::uint8_t held, plugin::ServerHandle& server) {
    if (!may_act(player)) return false;
    if (!consume_slot_or_inventory_if(server, player, 36U + held, 368, false, 0)) return true;
    const auto snap = server.get_player(player);
    types::Location origin = at;
    // The position comes from the server's current snapshot if there is one, while the direction
    // stays that of the passed location, so the throw follows the aim given with the use.
    if (snap) origin = snap->location;
    origin.y += eye_height(server, player);
    origin.yaw = at.yaw;
    origin.pitch = at.pitch;
    origin.on_ground = false;
    const Velocity3 v = look(at.yaw, at.pitch, 1.5);
    const EntityId id = server.spawn_object(config.world_name, 65, origin, v.x, v.y, v.z,
                                            snap ? snap->entity_id.raw() : 0);
    server.play_sound_world(config.world_name, "random.bow", origin.x, origin.y, origin.z, 0.5F,
                            0.4F);
    ActiveEnderPearl pearl;
    pearl.owner = player;
    pearl.velocity = v;
    pearl.location = origin;
    pearl.entity_id = id;
    pearl.lifetime_ticks = 100;
    ender_pearls.push_back(pearl);
    return true;
}

// Every check on the target comes before the bucket is swapped, so a refused placement leaves the
// full bucket in the hand. Refusals return true because the click has been dealt with; false is
// kept for a bad face, no clicked block or a player who may not act.
bool ArenaRuntime::execute_water_bucket(const Uuid& player, std::optional<BlockPos> clicked,
                                        std::uint8_t face, std::uint8_t held,
                                        plugin::ServerHandle& server) {
    if (face > 5 || !clicked || !may_act(player)) return false;
    const BlockPos target = step_face(*clicked, face);
    // Rejects the lowest and highest layers of a 256-block world, y 0 and 255, even if the arena's
    // bounds would include them.
    if (target.y < 1 || target.y > 254 || !is_within_bounds(target)) {
        red(server, player, texts::text("arena.place_outside_bounds"));
        return true;
    }
    if (is_in_protected_zone(target)) {
        red(server, player, texts::text("arena.place_near_protected"));
        return true;
    }
    const types::BlockState found = server.get_block_in(config.world_name, target);
    if (!replaceable_by_water(found)) return true;
    if (!replace_held_item_by_id(server, player, held, 326, types::ItemStack{325, 1, 0, {}})) {
        red(server, player, texts::text("arena.item_uses.your_inventory_is_full"));
        return true;
    }
    // The block that was there is recorded before the water overwrites it; afterwards its old
    // state could no longer be read from the world.
    block_tracker.record_change(target, found, true);
    // 144 is id 9 times 16 with metadata 0, still water at full level. The empty bucket looks for
    // exactly this value.
    server.set_block_in(config.world_name, target, types::BlockState(144));
    server.play_sound_world(config.world_name, "liquid.splash", target.x + 0.5, target.y + 0.5,
                            target.z + 0.5, 1.0F, 1.0F);
    // The new source is entered in all three water structures: as a source, with flow value 0, and
    // in the queue from which spreading starts.
    water_sources.insert(target);
    water_flow[target] = 0;
    water_queue.emplace_back(target, 0);
    return true;
}

// Looks at the clicked block first and then at its neighbour on the clicked face, since a click
// may land on the solid block behind or below the water.
bool ArenaRuntime::execute_empty_bucket(const Uuid& player, std::optional<BlockPos> clicked,
                                        std::uint8_t face, std::uint8_t held,
                                        plugin::ServerHandle& server) {
    if (!clicked || !may_act(player)) return false;
    std::vector<BlockPos> candidates{*clicked};
    if (face <= 5) candidates.push_back(step_face(*clicked, face));
    std::optional<BlockPos> scoop;
    for (const BlockPos& c : candidates) {
        if (server.get_block_in(config.world_name, c).raw() != 144) continue;
        // Only water poured by a player or known as a source here can be scooped up. Water that
        // belongs to the map is left alone, and the function then returns false.
        if (water_sources.contains(c) || block_tracker.is_player_placed(c)) {
            scoop = c;
            break;
        }
    }
    if (!scoop) return false;
    if (!replace_held_item_by_id(server, player, held, 325, types::ItemStack{326, 1, 0, {}})) {
        red(server, player, texts::text("arena.item_uses.your_inventory_is_full_cannot"));
        return true;
    }
    // The state is read for the record while the water is still there, before the next call turns
    // it into air.
    block_tracker.record_break(*scoop, server.get_block_in(config.world_name, *scoop));
    server.set_block_in(config.world_name, *scoop, types::BlockState(0));
    // The source must be gone from both structures before drain_unfed_water runs, or the water it
    // fed would still seem to have a supply.
    water_sources.erase(*scoop);
    water_flow.erase(*scoop);
    drain_unfed_water(server);
    server.play_sound_world(config.world_name, "liquid.splash", scoop->x + 0.5, scoop->y + 0.5,
                            scoop->z + 0.5, 1.0F, 1.2F);
    return true;
}

bool ArenaRuntime::execute_special_item(const Uuid& player, SpecialItemKind kind,
                                        const types::Location& at, std::uint8_t held,
                                        std::int16_t item_id, std::optional<BlockPos> clicked,
                                        std::uint8_t face, plugin::ServerHandle& server) {
    // Works out the damage check itself, because the function it calls uses the flag as given. A
    // fireball has no standard entry, so its damage is not checked.
    const auto [check, damage] = standard_check(kind, item_id);
    return execute_special_item_with_damage(player, kind, at, held, item_id, check, damage, clicked,
                                            face, server);
}

// A throw at tick 100 blocks further ones through tick 109 and allows the next at 110. If the
// stored tick lies ahead of the current one, the difference is taken as 0, still on cooldown,
// instead of wrapping to a huge unsigned number.
bool ArenaRuntime::is_fireball_on_cooldown(const Uuid& player) const {
    const auto it = fireball_cooldowns.find(player);
    if (it == fireball_cooldowns.end()) return false;
    const std::uint64_t since = tick >= it->second ? tick - it->second : 0;
    return since < 10;
}

// As with the consumables, false means the kind or player is not handled here, and true also
// covers a use that was refused or found no item to take.
bool ArenaRuntime::execute_special_item_with_damage(
    const Uuid& player, SpecialItemKind kind, const types::Location& at, std::uint8_t held,
    std::int16_t item_id, bool check_damage, std::int16_t damage, std::optional<BlockPos> clicked,
    std::uint8_t face, plugin::ServerHandle& server) {
    if (!may_act(player)) return false;
    if (kind != SpecialItemKind::Fireball && kind != SpecialItemKind::BridgeEgg &&
        kind != SpecialItemKind::Bedbug && kind != SpecialItemKind::DreamDefender)
        return false;
    // Projectiles keep the optional team as it is, so having no team stays visible to later steps.
    // The Red fallback is used only for the summoned mob.
    const std::optional<TeamColor> team = players.at(player).team;
    const TeamColor color = team.value_or(TeamColor::Red);
    const std::string& world = config.world_name;
    const std::uint32_t slot = 36U + held;
    types::Location eye = at;
    eye.y += eye_height(server, player);
    eye.on_ground = false;
    const Velocity3 dir = look(at.yaw, at.pitch, 1.0);
    auto scaled = [&](double s) { return Velocity3{dir.x * s, dir.y * s, dir.z * s}; };
    switch (kind) {
        case SpecialItemKind::Fireball: {
            // Tested before the item is taken, so clicking too soon costs nothing. The cooldown
            // starts only after a fireball has really been used up.
            if (is_fireball_on_cooldown(player)) return true;
            if (!consume_slot_or_inventory_if(server, player, slot, 385, check_damage, damage))
                return true;
            fireball_cooldowns[player] = tick;
            types::Location from = eye;
            // Starts the fireball 0.72 blocks ahead of the eye; facing positive z on the level,
            // that adds 0.72 to z. If that point lies in a solid block, the eye position is used,
            // so a player close to a wall does not launch it from inside.
            from.x += dir.x * 0.72;
            from.y += dir.y * 0.72;
            from.z += dir.z * 0.72;
            if (!is_passable_state(server.get_block_in(world, block_at(from)))) from = eye;
            const Velocity3 v = scaled(1.25);
            const EntityId id = server.spawn_object(world, 63, from, v.x, v.y, v.z, 0);
            server.play_sound_world(world, "mob.ghast.fireball", from.x, from.y, from.z, 1.0F,
                                    1.0F);
            ActiveFireball f;
            f.owner = player;
            f.velocity = v;
            f.location = from;
            f.entity_id = id;
            f.lifetime_ticks = 120;
            f.owner_team = team;
            fireballs.push_back(f);
            return true;
        }
        case SpecialItemKind::BridgeEgg: {
            if (!consume_slot_or_inventory_if(server, player, slot, 344, check_damage, damage))
                return true;
            const Velocity3 v = scaled(1.4);
            const EntityId id = server.spawn_object(world, 62, eye, v.x, v.y, v.z, 0);
            server.play_sound_world(world, "random.bow", eye.x, eye.y, eye.z, 0.5F, 0.4F);
            ActiveBridgeEgg egg;
            egg.entity_id = id;
            egg.owner = player;
            egg.owner_team = team;
            egg.location = eye;
            egg.velocity = v;
            // The egg flies for at most 30 ticks, 1.5 seconds, much shorter than the 120 of a
            // fireball or the 80 of a bedbug snowball.
            egg.lifetime_ticks = 30;
            bridge_eggs.push_back(std::move(egg));
            return true;
        }
        case SpecialItemKind::Bedbug: {
            // Id 383 is the spawn egg, whose damage value tells the creatures apart. It is
            // therefore checked even if the caller did not ask, with 60 as the expected value, so
            // that a Dream Defender egg with 99 is not taken by mistake. Other ids are checked
            // only on request.
            const bool check = check_damage || item_id == 383;
            if (!consume_slot_or_inventory_if(server, player, slot, item_id, check,
                                              check_damage ? damage : std::int16_t{60}))
                return true;
            const Velocity3 v = scaled(1.5);
            const EntityId id = server.spawn_object(world, 61, eye, v.x, v.y, v.z, 0);
            server.play_sound_world(world, "random.bow", eye.x, eye.y, eye.z, 0.5F, 0.4F);
            ActiveBedbugSnowball s;
            s.owner = player;
            s.velocity = v;
            s.location = eye;
            s.entity_id = id;
            s.lifetime_ticks = 80;
            s.owner_team = team;
            bedbug_snowballs.push_back(s);
            return true;
        }
        default: {  // the Dream Defender
            types::Location target = at;
            target.pitch = 0.0F;
            BlockPos block;
            // Clicking the top of block (10, 64, 10) gives the spawn point (10.5, 65, 10.5),
            // centred on the block above. Without a usable click the mob appears at the passed
            // location, with its height rounded down to the block.
            if (clicked && face <= 5) {
                block = step_face(*clicked, face);
                target.x = block.x + 0.5;
                target.y = block.y;
                target.z = block.z + 0.5;
            } else {
                target.y = std::floor(at.y);
                block = block_at(target);
            }
            // Checked before the item is taken, so a spot outside the arena costs nothing but the
            // message.
            if (!is_within_bounds(block)) {
                red(server, player, texts::text("arena.item_uses.you_can_t_spawn"));
                return true;
            }
            const bool check = check_damage || item_id == 383;
            if (!consume_slot_or_inventory_if(server, player, slot, item_id, check,
                                              check_damage ? damage : std::int16_t{99}))
                return true;
            spawn_arena_mob(world, player, color, target, server);
            return true;
        }
    }
}

}  // namespace orvane::dizeraz
