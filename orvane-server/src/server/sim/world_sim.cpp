// Defaults for the plug-in interface calls the arrow, dropped-item and vitals
// phases make: the interface's own operations, so they also run on a bare
// server record.
#include "orvane/server/sim/world_sim.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "orvane/server/api/operations.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/sim/containers.hpp"
#include "orvane/server/sim/damage.hpp"

namespace orvane::server {

namespace cb = protocol::packets::play::clientbound;

namespace sim_units {

// Converts to fixed point in eighths: 1.3 gives 10.4 and so 10, while -0.0625 gives -0.5 and so
// -1. Casting a double outside the int32 range is undefined, so values past either end stick to
// that end.
std::int32_t sound_coord(double v) {
    const double r = std::round(v * 8.0);  // halves away from zero
    // NaN fails both range comparisons below and would reach the cast, so it is caught first.
    if (std::isnan(r)) return 0;
    if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(r);
}

// Scales pitch so that 1.0 becomes 63 and 0.5 becomes 32, from 31.5. A pitch of 5.0 gives 315 and
// is held at 255; negatives give 0.
std::uint8_t sound_pitch_byte(float pitch) {
    const double p = std::round(static_cast<double>(pitch) * 63.0);
    if (std::isnan(p)) return 0;
    return static_cast<std::uint8_t>(std::clamp(p, 0.0, 255.0));
}

}  // namespace sim_units

// Fills just the hooks left empty, so a caller's own hook wins. Several defaults capture raw
// pointers to sim and its server, so both must outlive the returned context and any copy of its
// hooks.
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
        hooks.apply_velocity_with_grace = [srv](const PlayerPtr& p, double x, double y, double z,
                                                std::uint32_t grace) {
            if (!p->is_closing()) api::apply_velocity_with_grace(*srv, *p, x, y, z, grace);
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
    // The default does nothing but leaves the hook callable without a test for empty.
    if (!hooks.anticheat_remove_potion_effect) {
        hooks.anticheat_remove_potion_effect = [](const common::Uuid&, std::int8_t) {};
    }
    if (!hooks.add_potion_effect) {
        hooks.add_potion_effect = [srv](const PlayerPtr& p, std::int8_t effect,
                                        std::int8_t amplifier, std::int32_t duration) {
            if (!p->is_closing()) api::add_potion_effect(*srv, *p, effect, amplifier, duration);
        };
    }
    if (!hooks.sync_player_slot_updates) {
        // The nested optional keeps "no held item passed" apart from "passed, and it is empty";
        // both levels are forwarded unchanged.
        hooks.sync_player_slot_updates =
            [simp](const PlayerPtr& p, const SlotChanges& changes,
                   std::optional<std::optional<types::ItemStack>> new_held) {
                sync_player_slot_updates(*simp, p, changes, std::move(new_held));
            };
    }
    if (!hooks.random_unit) {
        hooks.random_unit = [] {
            // One generator per thread, seeded on that thread's first call, so draws need no lock.
            thread_local std::mt19937 gen{std::random_device{}()};
            // Integers over [0, 2^24] map onto evenly spaced floats with both ends reachable.
            std::uniform_int_distribution<std::uint32_t> dist(0, 1u << 24);
            // A float holds every integer up to 2^24 exactly, so nothing is rounded: a draw of
            // 2^23 gives 0.5. The result can be exactly 1.0, which matters to code that scales it
            // into an index.
            return static_cast<float>(dist(gen)) / static_cast<float>(1u << 24);
        };
    }
    return WorldSimContext{sim, tracking, index, std::move(hooks)};
}

}  // namespace orvane::server
