// The damage pipeline, its application, death and the immediate respawn.
#include "orvane/server/sim/damage.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <random>

#include <fmt/format.h>

#include "orvane/server/lock_ranks.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/sim/containers.hpp"
#include "orvane/server/sim/transfer.hpp"
#include "texts.hpp"

namespace orvane::server {

namespace cb = protocol::packets::play::clientbound;
using plugin::DamageCause;

namespace {

// Takes a hit through eligibility checks, defence reductions, the hurt window and the plug-in
// event, then applies it to absorption and health and, if fatal, runs the death and the respawn.
// damage_player_checked decides whether and how a hit counts;
// apply_post_event_damage_with_decision writes the health and claims the death through the dead
// flag, so one death runs the sequence once. The respawn lowers that flag again if the player ends
// up with health. Events, hooks and broadcasts run with the player's locks released, since they
// may need the same state.
constexpr std::int8_t kResistance = 11;
constexpr std::int8_t kFireResistance = 12;

// Rejects NaN, infinity, zero and negative amounts alike.
bool positive_finite(float v) {
    return std::isfinite(v) && v > 0.0F;
}

float hurt_pitch() {
    thread_local std::mt19937_64 gen{std::random_device{}()};
    std::uniform_real_distribution<float> d(0.85F, std::nextafter(1.15F, 2.0F));
    return d(gen);
}

// Sound positions are sent in eighths of a block, so 10.5 becomes 84. NaN and out-of-range values
// are handled first, because converting them to an integer is undefined.
std::int32_t sound_coord(double v) {
    const double r = std::round(v * 8.0);
    if (std::isnan(r)) return 0;
    if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(r);
}

// Copies the three values under one read lock, so the packet never mixes two states, and sends
// after releasing it.
void send_health(ConnectedPlayer& player) {
    float health = 0, saturation = 0;
    std::int32_t food = 0;
    {
        auto lock = player.state.read();
        health = lock->health;
        food = lock->food;
        saturation = lock->saturation;
    }
    player.send(cb::UpdateHealth{health, food, saturation});
}

void broadcast_metadata(SimContext& ctx, ConnectedPlayer& player) {
    broadcast_world(ctx.server, player.current_world(),
                    cb::EntityMetadataPacket{player.entity_id.raw(), player.current_metadata()});
}

// Moves the player to a spawn point and then lowers the death flags. It relies on health having
// been restored beforehand.
void respawn_immediately(SimContext& ctx, const PlayerPtr& player) {
    const common::Uuid uuid = player->uuid();
    const std::string current = player->current_world();
    std::string spawn_world = current;
    types::Location spawn{};
    // Prefers the spawn of the current world and falls back to the default world. If neither can
    // be found, the location stays at its initial value in the current world's name.
    if (auto w = ctx.server.worlds->get_world(current)) {
        spawn = w->spawn_location();
    } else if (auto d = ctx.server.worlds->get_world(ctx.server.default_world_name)) {
        spawn = d->spawn_location();
        spawn_world = ctx.server.default_world_name;
    }
    plugin::PlayerRespawnEvent event{spawn_world, spawn, uuid};
    ctx.server.event_bus->fire(event);

    bool respawn_to_trackers = false;
    // A handler may have changed the target world or position, so the event's values count from
    // here on.
    if (event.world != current) {
        if (!transfer_player_world_internal(ctx, uuid, event.world, event.position, false)) {
            (void)ctx.hooks.teleport_player(player, event.position);
            respawn_to_trackers = true;
        }
    } else {
        (void)ctx.hooks.teleport_player(player, event.position);
        respawn_to_trackers = true;
    }

    // Read after the move rather than assumed to be full, since handlers and hooks ran in between
    // and may have changed it.
    float health = 0;
    {
        auto lock = player->state.read();
        health = lock->health;
    }
    player->reset_hurt_frames();
    player->dying.store(false, std::memory_order_release);
    // A player whose health is zero again stays dead and is left waiting for a respawn; otherwise
    // all three flags end up lowered.
    const bool still_dead = health <= 0.0F;
    player->awaiting_respawn.store(still_dead, std::memory_order_release);
    player->dead.store(still_dead, std::memory_order_release);
    send_health(*player);
    if (respawn_to_trackers && ctx.hooks.force_respawn_player_to_trackers) {
        ctx.hooks.force_respawn_player_to_trackers(player);
    }
    broadcast_metadata(ctx, *player);
}

// Runs after the caller has claimed the death by setting the dead flag. It shows the death, closes
// windows, resets per-life state, fires the event and then respawns the player at once.
void run_death_sequence(SimContext& ctx, const PlayerPtr& player,
                        const std::optional<common::Uuid>& attacker, DamageCause cause) {
    // The respawn may move the player to another world, which takes his chunk-sync lock.
    common::lock_order::expect_not_held(ranks::chunk_sync);
    const common::Uuid uuid = player->uuid();
    const std::string world = player->current_world();
    player->dying.store(true, std::memory_order_release);
    player->digging.store(false, std::memory_order_release);

    broadcast_world_except(ctx.server, world, uuid, cb::EntityStatus{player->entity_id.raw(), 3});
    types::Location at;
    {
        auto lock = player->state.read();
        at = lock->location;
    }
    // The pitch travels as a byte in which 63 is normal, so the random range of 0.85 to 1.15
    // becomes 54 to 72.
    const double p = std::round(static_cast<double>(hurt_pitch()) * 63.0);
    broadcast_world(
        ctx.server, world,
        cb::SoundEffect{"game.player.die", sound_coord(at.x), sound_coord(at.y), sound_coord(at.z),
                        1.0F, static_cast<std::uint8_t>(std::clamp(p, 0.0, 255.0))});

    // The exchange hands the old id to one caller only, so the client gets one close packet, and
    // none if no window was open.
    if (const std::uint8_t old = player->open_window_id.exchange(0, std::memory_order_acq_rel);
        old != 0) {
        player->send(cb::CloseWindow{old});
    }
    // Takes the player out of the chest's viewer set as well; otherwise the lid would stay open
    // behind him.
    set_player_open_container(ctx, player, std::nullopt);
    {
        auto g = player->chest_gui_items.lock();
        g->reset();
    }
    player->window_epoch.fetch_add(1, std::memory_order_acq_rel);
    ctx.hooks.clear_active_item_use(player);
    {
        auto g = player->absorption.lock();
        *g = 0.0F;
    }
    {
        auto g = player->last_air_dy.lock();
        *g = 0.0;
    }
    player->regen_ticks.store(0, std::memory_order_release);
    if (ctx.hooks.detach_all_links) ctx.hooks.detach_all_links(uuid);
    player->reset_fall();

    const auto language = ctx.server.config.language;
    std::string text;
    // An attacker who is no longer online can't be named, so the plain death text is used, though
    // the event still carries his id.
    PlayerPtr killer = attacker ? online_player(ctx.server, *attacker) : nullptr;
    if (killer) {
        text = texts::text("game.slain_by").format(language, player->name(), killer->name());
    } else {
        text = texts::text("game.died").format(language, player->name());
    }
    plugin::PlayerDeathEvent event{types::ChatComponent::from_legacy_str(text), uuid, attacker,
                                   false, cause};
    ctx.server.event_bus->fire(event);
    if (event.death_message) ctx.hooks.broadcast_chat(*event.death_message);
    // With the inventory kept, a stack on the cursor must go back into it, because the window it
    // was held in has been closed.
    if (event.keep_inventory) {
        return_cursor_item(ctx, player);
    } else {
        ctx.hooks.clear_inventory(player);
    }
    {
        auto lock = player->state.lock();
        // Must precede the respawn, which reads the health to decide whether the player is still
        // dead; with the old value of 0 he would remain so.
        lock->health = 20.0F;
        lock->food = 20;
        lock->saturation = 5.0F;
        lock->sprinting = false;
    }
    if (player->invisible.load(std::memory_order_acquire)) ctx.hooks.set_invisible(player, false);
    ctx.hooks.clear_potion_effects(player);
    if (ctx.hooks.on_player_respawn) ctx.hooks.on_player_respawn(uuid);

    respawn_immediately(ctx, player);
}

}  // namespace

float reduce_damage(float amount, DamageCause cause, bool sword_blocking, combat::ArmorSlots armor,
                    std::optional<std::uint8_t> resistance_amplifier) {
    // Amplifier 0 is already the first level of an effect, so a missing effect has to stay
    // distinct from zero.
    std::optional<std::int8_t> amplifier;
    if (resistance_amplifier) amplifier = static_cast<std::int8_t>(*resistance_amplifier);
    return combat::apply_defense_reductions(amount, cause, sword_blocking, armor, amplifier);
}

// Returns kHitNone when the hit has no effect, kHitFull for a fresh hit, or kHitPartial when only
// the excess over a recent hit counts.
std::uint8_t damage_player_checked(SimContext& ctx, const common::Uuid& victim, float amount,
                                   std::optional<common::Uuid> attacker, DamageCause cause) {
    if (!positive_finite(amount)) return kHitNone;
    PlayerPtr player = online_player(ctx.server, victim);
    if (!player) return kHitNone;
    if (player->dead.load(std::memory_order_acquire)) return kHitNone;
    const std::uint64_t tick = ctx.server.current_tick();
    if (cause == DamageCause::Fire && player->effect_amplifier(kFireResistance, tick))
        return kHitNone;

    const bool is_void = cause == DamageCause::Void;
    std::array<std::optional<types::ItemStack>, 4> armor;
    {
        auto lock = player->state.read();
        const auto mode = lock->gamemode;
        // Spectators are spared even from the void, whereas creative mode and invulnerability
        // don't protect against it.
        if (mode == types::GameMode::Spectator) return kHitNone;
        if (!is_void && (mode == types::GameMode::Creative || lock->abilities.invulnerable))
            return kHitNone;
        // Inventory slots 5 to 8 hold the armour from helmet to boots. They are copied so that the
        // reductions run without the lock.
        for (std::size_t i = 0; i < 4; ++i) armor[i] = lock->inventory.slots[5 + i];
    }
    const auto resistance = player->effect_amplifier(kResistance, tick);
    const bool blocking = player->is_sword_blocking();
    amount = reduce_damage(amount, cause, blocking, armor, resistance);
    if (amount == 0.0F || amount == std::numeric_limits<float>::infinity()) return kHitNone;

    float base = 0.0F;
    float offered = amount;
    // Void damage ignores the hurt window, so each hit counts in full.
    if (!is_void) {
        auto g = player->hurt_state.lock();
        if (g->hurt_ticks >= 11) {
            // During the window only a stronger hit matters, and only by its excess. After a hit
            // of 6, one of 4 does nothing, while one of 9 is offered to the plug-ins as 3.
            if (amount <= g->last_damage) return kHitNone;
            base = g->last_damage;
            offered = amount - base;
        }
    }

    plugin::PlayerDamageEvent event{victim, offered, cause, attacker, false};
    ctx.server.event_bus->fire(event);
    if (event.cancelled || !positive_finite(event.amount)) return kHitNone;

    const float m = event.amount;
    std::uint8_t decision = kHitFull;
    float applied = m;
    if (!is_void) {
        // The lock was released for the event, so another hit may have landed in the meantime and
        // the window must be evaluated again.
        auto g = player->hurt_state.lock();
        auto& hs = *g;
        if (hs.hurt_ticks <= 10) {
            hs.hurt_ticks = 20;
            hs.last_damage = m;
        } else {
            // base + m restores the full strength of the hit. With base 6 and m 3 the total is 9;
            // if another hit has raised last_damage to 8 by now, only 1 is applied.
            const float total = base + m;
            if (total <= hs.last_damage) return kHitNone;
            applied = total - hs.last_damage;
            hs.last_damage = total;
            decision = kHitPartial;
        }
    }
    apply_post_event_damage_with_decision(ctx, player, decision, applied, attacker, cause);
    return decision;
}

// Applies an amount that has already passed the event and defences, taking absorption first and
// health second.
void apply_post_event_damage_with_decision(SimContext& ctx, const PlayerPtr& player,
                                           std::uint8_t decision, float amount,
                                           std::optional<common::Uuid> attacker,
                                           DamageCause cause) {
    if (decision == kHitNone || !positive_finite(amount)) return;
    if (player->dead.load(std::memory_order_acquire)) return;
    const std::string world = player->current_world();

    float rest = amount;
    bool had_absorption = false;
    {
        auto g = player->absorption.lock();
        if (*g > 0.0F) {
            had_absorption = true;
            // Absorption of 4 against a hit of 6 takes 4 and leaves 2 for the health.
            const float taken = std::min(*g, amount);
            *g = std::max(*g - taken, 0.0F);
            rest = amount - taken;
        }
    }
    float health = 0, saturation = 0;
    std::int32_t food = 0;
    types::Location at;
    // The death is claimed together with the health write, under the same lock: a
    // claim made after the lock is released could land after the first death has
    // respawned the player and kill him a second time with a stale health of 0.
    bool fatal = false;
    {
        auto lock = player->state.lock();
        lock->health = std::max(lock->health - rest, 0.0F);
        // The health test comes first, so a hit that is survived never sets the flag, and the
        // exchange lets just one fatal hit start the death sequence.
        fatal = lock->health <= 0.0F && !player->dead.exchange(true, std::memory_order_acq_rel);
        health = lock->health;
        food = lock->food;
        saturation = lock->saturation;
        at = lock->location;
    }
    if (had_absorption) broadcast_metadata(ctx, *player);
    // Nothing is sent at zero health: the death sequence ends by sending the restored values.
    if (health > 0.0F) player->send(cb::UpdateHealth{health, food, saturation});
    // A partial hit lowers the health silently; the hurt animation and sound belong to the full
    // hit that opened the window.
    if (decision == kHitFull) {
        broadcast_world(ctx.server, world, cb::EntityStatus{player->entity_id.raw(), 2});
        // The fall sound goes by the whole amount, before absorption: up to 4 is a small fall,
        // above it a big one.
        const char* sound = cause != DamageCause::Fall ? "game.player.hurt"
                            : amount <= 4.0F           ? "game.player.hurt.fall.small"
                                                       : "game.player.hurt.fall.big";
        ctx.hooks.play_sound_world(world, sound, at.x, at.y, at.z, 1.0F, hurt_pitch());
    }
    // Called after the state lock is released, because the sequence locks the same state itself.
    if (fatal) {
        run_death_sequence(ctx, player, attacker, cause);
    }
}

}  // namespace orvane::server
