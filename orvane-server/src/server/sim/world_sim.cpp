// Minimal defaults for the plug-in interface calls the arrow, dropped-item
// and vitals phases make, so they also run on a bare server record.
#include "orvane/server/sim/world_sim.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "orvane/server/registry.hpp"
#include "orvane/server/sim/containers.hpp"
#include "orvane/server/sim/damage.hpp"

namespace orvane::server {

namespace cb = protocol::packets::play::clientbound;

namespace sim_units {

std::int32_t sound_coord(double v) {
    const double r = std::round(v * 8.0);  // halves away from zero
    if (std::isnan(r)) return 0;
    if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(r);
}

std::uint8_t sound_pitch_byte(float pitch) {
    const double p = std::round(static_cast<double>(pitch) * 63.0);
    if (std::isnan(p)) return 0;
    return static_cast<std::uint8_t>(std::clamp(p, 0.0, 255.0));
}

}  // namespace sim_units

WorldSimContext make_world_sim_context(SimContext& sim, TrackingContext& tracking,
                                       DroppedItemIndex& index, WorldSimHooks hooks) {
    SimContext* simp = &sim;
    ServerInner* srv = &sim.server;
    if (!hooks.damage_player) {
        hooks.damage_player = [simp](const common::Uuid& victim, float amount,
                                     std::optional<common::Uuid> attacker,
                                     plugin::DamageCause cause) {
            return damage_player_checked(*simp, victim, amount, attacker, cause);
        };
    }
    if (!hooks.apply_velocity_with_grace) {
        hooks.apply_velocity_with_grace = [](const PlayerPtr& p, double x, double y, double z,
                                             std::uint32_t) {
            if (p->is_closing()) return;
            p->velocity_epoch.fetch_add(1, std::memory_order_acq_rel);
            p->send(cb::EntityVelocity{p->entity_id.raw(), entities::velocity_to_proto(x),
                                       entities::velocity_to_proto(y),
                                       entities::velocity_to_proto(z)});
        };
    }
    if (!hooks.play_sound) {
        hooks.play_sound = [](const PlayerPtr& p, std::string_view sound, double x, double y,
                              double z, float volume, float pitch) {
            if (p->is_closing()) return;
            p->send(cb::SoundEffect{std::string(sound), sim_units::sound_coord(x),
                                    sim_units::sound_coord(y), sim_units::sound_coord(z), volume,
                                    sim_units::sound_pitch_byte(pitch)});
        };
    }
    if (!hooks.anticheat_remove_potion_effect) {
        hooks.anticheat_remove_potion_effect = [](const common::Uuid&, std::int8_t) {};
    }
    if (!hooks.add_potion_effect) {
        hooks.add_potion_effect = [srv, ac = hooks.anticheat_remove_potion_effect](
                                      const PlayerPtr& p, std::int8_t effect, std::int8_t amplifier,
                                      std::int32_t duration) {
            if (p->is_closing()) return;
            const auto eid = p->entity_id.raw();
            if (duration < 1) {
                bool had = false;
                {
                    auto g = p->potion_effects.lock();
                    had = g->erase(effect) != 0;
                }
                if (!had) return;
                {
                    auto g = p->active_effect_ids.lock();
                    g->erase(effect);
                }
                if (effect == 22) {
                    auto g = p->absorption.lock();
                    *g = 0.0F;
                }
                p->send(cb::RemoveEntityEffect{eid, effect});
                ac(p->uuid(), effect);
            } else {
                const std::int8_t amp = std::max<std::int8_t>(amplifier, 0);
                const std::uint64_t now = srv->current_tick();
                const std::uint64_t end = now > std::numeric_limits<std::uint64_t>::max() -
                                                      static_cast<std::uint64_t>(duration)
                                              ? std::numeric_limits<std::uint64_t>::max()
                                              : now + static_cast<std::uint64_t>(duration);
                {
                    auto g = p->potion_effects.lock();
                    (*g)[effect] = {amp, end};
                }
                {
                    auto g = p->active_effect_ids.lock();
                    g->insert(effect);
                }
                if (effect == 22) {
                    auto g = p->absorption.lock();
                    *g = static_cast<float>((amp + 1) * 4);
                }
                p->send(cb::EntityEffect{eid, effect, amp, duration, true});
            }
            broadcast_world(*srv, p->current_world(),
                            cb::EntityMetadataPacket{eid, p->current_metadata()});
        };
    }
    if (!hooks.sync_player_slot_updates) {
        hooks.sync_player_slot_updates =
            [simp](const PlayerPtr& p, const SlotChanges& changes,
                   std::optional<std::optional<types::ItemStack>> new_held) {
                sync_player_slot_updates(*simp, p, changes, std::move(new_held));
            };
    }
    if (!hooks.random_unit) {
        hooks.random_unit = [] {
            thread_local std::mt19937 gen{std::random_device{}()};
            // Integers over [0, 2^24] map onto evenly spaced floats with both ends reachable.
            std::uniform_int_distribution<std::uint32_t> dist(0, 1u << 24);
            return static_cast<float>(dist(gen)) / static_cast<float>(1u << 24);
        };
    }
    return WorldSimContext{sim, tracking, index, std::move(hooks)};
}

}  // namespace orvane::server
