// Player damage: the checked pipeline (immunity, blocking, armour,
// enchantments, resistance, hurt frames, PlayerDamageEvent) and the
// application (absorption, health, hurt feedback, death and the immediate
// respawn, which runs exactly once however many fatal hits race).
#pragma once

#include <cstdint>
#include <optional>

#include "orvane/plugin/events/core.hpp"
#include "orvane/server/sim/context.hpp"

namespace orvane::server {

// Hit decisions.
inline constexpr std::uint8_t kHitNone = 0;
inline constexpr std::uint8_t kHitPartial = 1;  // inside the hurt frames: no animation
inline constexpr std::uint8_t kHitFull = 2;

// The decision that was applied; 0 whenever nothing was.
std::uint8_t damage_player_checked(SimContext& ctx, const common::Uuid& victim, float amount,
                                   std::optional<common::Uuid> attacker, plugin::DamageCause cause);
// The caller fired PlayerDamageEvent and updated the hurt frames; the amount is final.
void apply_post_event_damage_with_decision(SimContext& ctx, const PlayerPtr& victim,
                                           std::uint8_t decision, float amount,
                                           std::optional<common::Uuid> attacker,
                                           plugin::DamageCause cause);

// The amount left after blocking, armour, protection and resistance (no
// reduction for void). Exposed for the vitals and the tests.
float reduce_damage(float amount, plugin::DamageCause cause, bool sword_blocking,
                    combat::ArmorSlots armor, std::optional<std::uint8_t> resistance_amplifier);

}  // namespace orvane::server
