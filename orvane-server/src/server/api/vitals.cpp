// Health and food, potion effects, pushes, and what the anticheat is told of
// the server's own doings (exemptions, placed blocks, expected knockback).
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "orvane/anticheat/engine.hpp"
#include "orvane/server/api/operations.hpp"
#include "orvane/server/entities/units.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/server_api.hpp"
#include "orvane/server/sim/damage.hpp"

namespace orvane::server {

namespace cb = protocol::packets::play::clientbound;

namespace {

// Changes a player's vitals in the server's own state first, then tells the client, the anticheat
// and other players in the world. An effect lives in two places, active_effect_ids and
// potion_effects, where the second holds the amplifier and the absolute tick at which it ends;
// absorption hearts are a separate value. Adding, removing and clearing must keep all three in
// step. Each lock is released before packets go out. The ServerApi methods find the online player
// and do nothing, or return an empty result, when there is none.
constexpr std::int8_t kAbsorption = 22;

// Effects that change how the player moves or mines: the anticheat learns of
// them before the client does.
bool is_movement_or_mining_effect(std::int8_t id) {
    switch (id) {
        case 1:
        case 3:
        case 8:
        case 25:
        case 28:
        case 29:
        case 30:
            return true;
        default:
            return false;
    }
}

// Adds a duration to a tick count and stops at the largest value instead of wrapping, as a wrapped
// end would look long past. Tick 100 with 200 ticks gives 300; five below the maximum with 10
// ticks gives the maximum. The duration must not be negative, since the cast would turn it into a
// huge number.
std::uint64_t expiry_after(std::uint64_t now, std::int32_t duration) {
    const auto d = static_cast<std::uint64_t>(duration);
    return now > std::numeric_limits<std::uint64_t>::max() - d
               ? std::numeric_limits<std::uint64_t>::max()
               : now + d;
}

void send_metadata(ServerInner& server, const ConnectedPlayer& player, bool except_self) {
    cb::EntityMetadataPacket packet{player.entity_id.raw(), player.current_metadata()};
    // The player is left out when another packet has already told its own client of the change.
    if (except_self)
        broadcast_world_except(server, player.current_world(), player.uuid(), std::move(packet));
    else
        broadcast_world(server, player.current_world(), std::move(packet));
}

// After the effect was stored: absorption, the client, the anticheat, the metadata.
void announce_effect(ServerInner& server, ConnectedPlayer& player, std::int8_t effect,
                     std::int8_t amplifier, std::int32_t duration) {
    // The anticheat hears of each effect exactly once: before the packet for those that change
    // movement or mining, after it for the rest.
    const bool engine_first = is_movement_or_mining_effect(effect);
    if (engine_first && server.anticheat) {
        server.anticheat->apply_potion_effect(player.uuid(), effect, amplifier, duration);
    } else if (effect == kAbsorption) {
        // Four points for each level, and levels count from zero: amplifier 0 gives 4, amplifier 1
        // gives 8. The value is set, not added to what was left.
        auto g = player.absorption.lock();
        *g = static_cast<float>(amplifier + 1) * 4.0F;
    }
    player.send(cb::EntityEffect{player.entity_id.raw(), effect, amplifier, duration, true});
    if (api::changes_movement_speed(effect))
        api::send_movement_speed(player, server.current_tick());
    if (!engine_first && server.anticheat)
        server.anticheat->apply_potion_effect(player.uuid(), effect, amplifier, duration);
    send_metadata(server, player, false);
}

}  // namespace

namespace api {

void set_health(ServerInner& server, ConnectedPlayer& player, float health, std::int32_t food) {
    // NaN and both infinities become full health, because clamp would let NaN through. Of finite
    // values, 25 becomes 20 and -3 becomes 0.
    health = std::isfinite(health) ? std::clamp(health, 0.0F, 20.0F) : 20.0F;
    food = std::clamp(food, 0, 20);
    float saturation = 0;
    {
        auto lock = player.state.lock();
        lock->health = health;
        lock->food = food;
        // Read under the lock that covers the two writes, so the packet carries three values that
        // belong together.
        saturation = lock->saturation;
    }
    // Health 0 only marks the player dead; the client shows its death screen
    // and asks to respawn. A death being handled keeps its own flags.
    if (!player.dying.load(std::memory_order_acquire)) {
        const bool dead = health <= 0.0F;
        // Both flags follow the new health, so a value above zero also brings back a player who
        // was marked dead.
        player.dead.store(dead, std::memory_order_release);
        player.awaiting_respawn.store(dead, std::memory_order_release);
    }
    player.send(cb::UpdateHealth{health, food, saturation});
    // The player itself is left out, since UpdateHealth has just given it these values.
    send_metadata(server, player, true);
}

float get_player_absorption(const ConnectedPlayer& player) {
    auto g = player.absorption.lock();
    return *g;
}

// Does not ask whether the effect was there: removing an absent one still sends the packets. The
// stores are emptied first, so that whatever is worked out further down no longer finds the
// effect.
void remove_potion_effect(ServerInner& server, ConnectedPlayer& player, std::int8_t effect) {
    {
        auto g = player.active_effect_ids.lock();
        g->erase(effect);
    }
    {
        auto g = player.potion_effects.lock();
        g->erase(effect);
    }
    if (effect == kAbsorption) {
        auto g = player.absorption.lock();
        *g = 0.0F;
    }
    player.send(cb::RemoveEntityEffect{player.entity_id.raw(), effect});
    if (server.anticheat) server.anticheat->remove_potion_effect(player.uuid(), effect);
    // Comes after the removal packet and after both stores have dropped the effect.
    if (changes_movement_speed(effect)) send_movement_speed(player, server.current_tick());
    send_metadata(server, player, false);
}

void add_potion_effect(ServerInner& server, ConnectedPlayer& player, std::int8_t effect,
                       std::int8_t amplifier, std::int32_t duration) {
    // A negative amplifier counts as level zero, so the stored table never gets a negative one
    // from here.
    amplifier = std::max<std::int8_t>(amplifier, 0);
    // No time left means the effect ends now, so a zero or negative duration removes it, even one
    // given with a higher amplifier.
    if (duration <= 0) {
        remove_potion_effect(server, player, effect);
        return;
    }
    // The end is kept as an absolute tick, so nothing has to count the effect down. Whatever was
    // stored for this id is replaced, stronger or not; add_potion_effect_if_stronger is the one
    // that compares.
    const std::uint64_t end = expiry_after(server.current_tick(), duration);
    {
        auto g = player.active_effect_ids.lock();
        g->insert(effect);
    }
    {
        auto g = player.potion_effects.lock();
        (*g)[effect] = {amplifier, end};
    }
    announce_effect(server, player, effect, amplifier, duration);
}

bool add_potion_effect_if_stronger(ServerInner& server, ConnectedPlayer& player, std::int8_t effect,
                                   std::int8_t amplifier, std::int32_t duration) {
    amplifier = std::max<std::int8_t>(amplifier, 0);
    const std::uint64_t now = server.current_tick();
    {
        // Both held across the check and the write: of two racing calls only
        // one can see the old effect.
        auto ids = player.active_effect_ids.lock();
        auto table = player.potion_effects.lock();
        // An entry whose end tick has come counts as absent, so a spent strong effect does not
        // stop a weaker new one.
        if (auto it = table->find(effect); it != table->end() && it->second.second > now) {
            const auto [old_amp, expiry] = it->second;
            const std::uint64_t left = expiry - now;
            // The higher amplifier wins whatever its duration; at equal amplifiers the longer time
            // wins. Against amplifier 1 with 200 ticks left, amplifier 0 for 600 is refused,
            // amplifier 1 for 200 is refused as a tie, and amplifier 1 for 300 replaces it.
            const bool stronger =
                old_amp < amplifier ||
                (old_amp == amplifier && left < static_cast<std::uint64_t>(duration));
            if (!stronger) return false;
        }
        ids->insert(effect);
        (*table)[effect] = {amplifier, expiry_after(now, duration)};
    }
    // Reached only after the effect was stored; a refused one sends nothing at all.
    announce_effect(server, player, effect, amplifier, duration);
    return true;
}

std::optional<plugin::PotionEffectState> get_player_potion_effect(const ServerInner& server,
                                                                  const ConnectedPlayer& player,
                                                                  std::int8_t effect) {
    const std::uint64_t now = server.current_tick();
    auto g = player.potion_effects.lock();
    auto it = g->find(effect);
    // The end tick itself is already over: an effect ending at tick 300 is reported at 299 with
    // one tick left, and at 300 not at all. The entry is only read here, not erased.
    if (it == g->end() || it->second.second <= now) return std::nullopt;
    const std::uint64_t left = it->second.second - now;
    return plugin::PotionEffectState{
        static_cast<std::uint8_t>(std::max<std::int8_t>(it->second.first, 0)),
        static_cast<std::uint32_t>(std::min<std::uint64_t>(left, 2147483647))};
}

void clear_potion_effects(ServerInner& server, ConnectedPlayer& player) {
    std::set<std::int8_t> ids;
    {
        auto g = player.active_effect_ids.lock();
        // Taking the whole set out leaves the player's own empty and gives a private list to walk,
        // so the lock is not held while packets are sent.
        ids.swap(*g);
    }
    {
        auto g = player.potion_effects.lock();
        g->clear();
    }
    float absorption = 0;
    {
        auto g = player.absorption.lock();
        // The old value is kept to tell below whether there was anything to clear.
        absorption = std::exchange(*g, 0.0F);
    }
    for (const std::int8_t id : ids) {
        player.send(cb::RemoveEntityEffect{player.entity_id.raw(), id});
        if (server.anticheat) server.anticheat->remove_potion_effect(player.uuid(), id);
    }
    // Speed is sent once after all removals, not once for each effect that changes it.
    if (std::ranges::any_of(ids, changes_movement_speed))
        send_movement_speed(player, server.current_tick());
    // Absorption is asked for separately, as it may be above zero when no effect id is left.
    if (!ids.empty() || absorption > 0) send_metadata(server, player, false);
}

void apply_velocity_with_grace(ServerInner& server, ConnectedPlayer& player, double x, double y,
                               double z, std::uint32_t extra_grace_ticks) {
    // One bad component drops the whole push, before the epoch or the anticheat is touched.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return;
    player.velocity_epoch.fetch_add(1, std::memory_order_acq_rel);
    // Registered before the packet is sent, so the anticheat expects the knockback by the time the
    // client can react to it.
    if (server.anticheat)
        server.anticheat->register_knockback_with_grace(player.uuid(), x, y, z, extra_grace_ticks);
    player.send(cb::EntityVelocity{player.entity_id.raw(), entities::velocity_to_proto(x),
                                   entities::velocity_to_proto(y), entities::velocity_to_proto(z)});
}

}  // namespace api

void ServerApi::set_health(const Uuid& player, float health, std::int32_t food) {
    auto s = lock();
    if (auto p = s ? online_player(*s, player) : nullptr) api::set_health(*s, *p, health, food);
}

float ServerApi::get_player_absorption(const Uuid& player) const {
    auto s = lock();
    auto p = s ? online_player(*s, player) : nullptr;
    return p ? api::get_player_absorption(*p) : 0.0F;
}

std::uint8_t ServerApi::damage_player(const Uuid& victim, float amount,
                                      std::optional<Uuid> attacker, DamageCause cause) {
    auto s = lock();
    // The simulation does the damage, so without a running game the answer is 0 and nobody is
    // hurt.
    if (!s || !s->game) return 0;
    return damage_player_checked(s->game->sim, victim, amount, attacker, cause);
}

void ServerApi::apply_velocity(const Uuid& player, double x, double y, double z) {
    // The same push with no extra grace; the method called takes the lock and finds the player.
    apply_velocity_with_grace(player, x, y, z, 0);
}

void ServerApi::apply_velocity_with_grace(const Uuid& player, double x, double y, double z,
                                          std::uint32_t extra_grace_ticks) {
    auto s = lock();
    if (auto p = s ? online_player(*s, player) : nullptr)
        api::apply_velocity_with_grace(*s, *p, x, y, z, extra_grace_ticks);
}

void ServerApi::add_potion_effect(const Uuid& player, std::int8_t effect, std::int8_t amplifier,
                                  std::int32_t duration_ticks) {
    auto s = lock();
    if (auto p = s ? online_player(*s, player) : nullptr)
        api::add_potion_effect(*s, *p, effect, amplifier, duration_ticks);
}

std::optional<PotionEffectState> ServerApi::get_player_potion_effect(const Uuid& player,
                                                                     std::int8_t effect) const {
    auto s = lock();
    auto p = s ? online_player(*s, player) : nullptr;
    return p ? api::get_player_potion_effect(*s, *p, effect) : std::nullopt;
}

bool ServerApi::add_potion_effect_if_stronger(const Uuid& player, std::int8_t effect,
                                              std::int8_t amplifier, std::int32_t duration_ticks) {
    // Turned away before any lookup: here a spent duration is simply not stronger, whereas
    // add_potion_effect treats it as a removal.
    if (duration_ticks <= 0) return false;
    auto s = lock();
    auto p = s ? online_player(*s, player) : nullptr;
    return p && api::add_potion_effect_if_stronger(*s, *p, effect, amplifier, duration_ticks);
}

void ServerApi::remove_potion_effect(const Uuid& player, std::int8_t effect) {
    auto s = lock();
    if (auto p = s ? online_player(*s, player) : nullptr) api::remove_potion_effect(*s, *p, effect);
}

void ServerApi::clear_potion_effects(const Uuid& player) {
    auto s = lock();
    if (auto p = s ? online_player(*s, player) : nullptr) api::clear_potion_effects(*s, *p);
}

bool ServerApi::is_player_sneaking(const Uuid& player) const {
    auto s = lock();
    auto p = s ? online_player(*s, player) : nullptr;
    if (!p) return false;
    auto l = p->state.read();
    return l->sneaking;
}

void ServerApi::anticheat_exempt_ticks(const Uuid& player, std::uint32_t ticks) {
    auto s = lock();
    // An exemption is handed on only for a player who is online at the time.
    if (s && s->anticheat && online_player(*s, player))
        s->anticheat->exempt_player_ticks(player, ticks);
}

void ServerApi::anticheat_movement_exempt_ticks(const Uuid& player, std::uint32_t ticks) {
    auto s = lock();
    if (s && s->anticheat && online_player(*s, player))
        s->anticheat->grant_movement_exempt_ticks(player, ticks);
}

void ServerApi::notify_block_placed_for_anticheat(std::string_view world,
                                                  std::span<const types::BlockPos> blocks) {
    auto s = lock();
    // An empty list is not passed on, as there is nothing to record.
    if (s && s->anticheat && !blocks.empty())
        s->anticheat->record_recent_block_places(world, blocks);
}

// Only tells the anticheat what to expect. Unlike apply_velocity it sends no packet and leaves
// velocity_epoch alone, so it fits a push that reaches the client by another way.
void ServerApi::anticheat_register_knockback(const Uuid& player, double x, double y, double z) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return;
    auto s = lock();
    if (s && s->anticheat && online_player(*s, player))
        s->anticheat->register_knockback(player, x, y, z);
}

}  // namespace orvane::server
