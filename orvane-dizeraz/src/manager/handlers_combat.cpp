// Damage, deaths, respawns and clicks on entities of players in arenas: the
// arena judges hits and kills, respawns go into its world, and its
// shopkeepers open their screens to players standing close enough.
#include "manager/handler_steps.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/types/chat.hpp"
#include "texts.hpp"

namespace orvane::dizeraz {
namespace {

// This is the square of a reach of 6.5, that is 42.25. It is compared with a sum of squared
// differences, so no square root is needed, and a distance of exactly 6.5 still counts as near.
constexpr double kNpcReachSquared = 6.5 * 6.5;

}  // namespace

// Gives the arena's own verdict on the hit. A player without an arena, or a step that yields no
// value, gives false.
bool DizerazManager::on_player_damage(const Uuid& victim, std::optional<Uuid> attacker,
                                      float& amount, plugin::DamageCause cause) {
    const SharedArena arena = arena_arc_for_player(victim);
    if (!arena) return false;
    return steps::in_arena(*this, arena, victim,
                           [&](ArenaRuntime& a, const ArenaContext& ctx) {
                               return a.handle_player_damage(victim, attacker, amount, cause, ctx);
                           })
        .value_or(false);
}

// Returns true once the kill step has run, whatever kill_player did with it, and false when the
// player has no arena or the step yields no value.
bool DizerazManager::on_player_death(const Uuid& player, plugin::DamageCause cause) {
    const SharedArena arena = arena_arc_for_player(player);
    if (!arena) return false;
    // The cause crosses over as a plain number, so the numeric values of plugin::DamageCause must
    // stay in line with what the conversion expects. Reordering that enum would change kill causes
    // without a compile error.
    const auto kill_cause =
        dizeraz_api::kill_cause_from_damage_cause(static_cast<std::uint8_t>(cause));
    return steps::in_arena(*this, arena, player,
                           [&](ArenaRuntime& a, const ArenaContext& ctx) {
                               a.kill_player(player, kill_cause, ctx);
                               return true;
                           })
        .value_or(false);
}

// Only reads the arena, under its lock. An empty result means that no arena has a say in this
// respawn.
std::optional<std::pair<std::string, types::Location>> DizerazManager::on_player_respawn(
    const Uuid& player) {
    const SharedArena arena = arena_arc_for_player(player);
    if (!arena) return std::nullopt;
    auto a = arena->lock();
    // The arena was looked up before its lock was taken, so the player may have left in between.
    if (!a->contains_player(player)) return std::nullopt;
    // The spectator spawn is used only outside Waiting and Starting, and only when one is
    // configured. A death while Playing leads there if it is set, otherwise to the waiting lobby,
    // as before the match.
    const bool before_match = a->state == ArenaState::Waiting || a->state == ArenaState::Starting;
    const auto& spot = !before_match && a->config.spectator_spawn ? *a->config.spectator_spawn
                                                                  : a->config.waiting_lobby;
    return std::pair{a->config.world_name, spot.to_location()};
}

// True means the click landed on one of the arena's shopkeepers, even if the player stood too far
// away and only got a message. Spectators and clicks on other entities get false.
bool DizerazManager::on_interact_entity(const Uuid& player, types::EntityId target) {
    const SharedArena arena = arena_arc_for_player(player);
    if (!arena) return false;
    plugin::ServerHandle& server = *server_;
    return steps::in_arena(
               *this, arena, player,
               [&](ArenaRuntime& a, const ArenaContext& ctx) {
                   if (a.is_spectator(player)) return false;
                   const auto npc = a.npc_info(target);
                   if (!npc) return false;
                   const auto& [role, at] = *npc;
                   const auto snapshot = server.get_player(player);
                   bool near = false;
                   // The world is compared first, since coordinates from another world could look
                   // close by chance. A player without a snapshot counts as not near.
                   if (snapshot && snapshot->world == a.config.world_name) {
                       const double dx = snapshot->location.x - at.x;
                       const double dy = snapshot->location.y - at.y;
                       const double dz = snapshot->location.z - at.z;
                       // Offsets of 6, 2 and 1 give 36 + 4 + 1 = 41 and are near; 6, 2 and 2 give
                       // 44 and are too far.
                       near = dx * dx + dy * dy + dz * dz <= kNpcReachSquared;
                   }
                   if (near) {
                       // The screens tell the player themselves why they do not open.
                       if (role == ArenaNpcRole::Upgrades)
                           (void)a.open_upgrades(player, hooks_.get(), server);
                       else
                           (void)a.open_shop_category(player, "quick_buy", hooks_.get(), server);
                   } else {
                       (void)server.send_message(
                           player, types::ChatComponent::from_legacy_str(
                                       texts::text("manager.handlers_combat.you_are_too_far")
                                           .in(ctx.srv().language())));
                   }
                   return true;
               })
        .value_or(false);
}

// Passes the click to the arena and returns its answer unchanged, or false when the player is in
// no arena.
bool DizerazManager::on_interact_entity_attack(const Uuid& player, types::EntityId target) {
    const SharedArena arena = arena_arc_for_player(player);
    if (!arena) return false;
    return steps::in_arena(*this, arena, player,
                           [&](ArenaRuntime& a, const ArenaContext&) {
                               return a.handle_entity_attack(player, target, hooks_.get(),
                                                             *server_);
                           })
        .value_or(false);
}

}  // namespace orvane::dizeraz
