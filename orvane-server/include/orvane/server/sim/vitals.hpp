// Player vitals, once per tick: hurt cool-down, potion-effect expiry,
// regeneration, poison, wither, void damage, natural regeneration from a
// full food bar, and finishing eating and drinking.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "orvane/server/sim/world_sim.hpp"

namespace orvane::server {

inline constexpr float kMaxHealth = 20.0F;
inline constexpr std::uint16_t kNaturalRegenTicks = 80;
inline constexpr std::int32_t kNaturalRegenMinFood = 18;
inline constexpr double kVoidY = -64.0;

struct FoodValue {
    std::int32_t food = 0;
    float saturation = 0;  // the amount added
};

// The food and saturation an item id gives; none for anything that is not food.
std::optional<FoodValue> food_value(std::int16_t item_id);

// The vitals phase of the tick loop.
void tick_player_vitals_with_snapshot(WorldSimContext& ctx, std::uint64_t tick,
                                      std::span<const PlayerPtr> snapshot);

}  // namespace orvane::server
