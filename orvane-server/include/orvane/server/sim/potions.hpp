// Arrow damage and the effects a drinkable potion gives: the two item
// formulas the arrow and vitals phases share with the play handler.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "orvane/types/item.hpp"

namespace orvane::server::combat {

struct ItemPotionEffect {
    std::int8_t effect_id = 0;
    std::int8_t amplifier = 0;  // never below 0
    std::int32_t duration = 0;  // ticks, never below 0
    friend bool operator==(const ItemPotionEffect&, const ItemPotionEffect&) = default;
};

// 0 for a speed that is not a positive finite number; else
// ceil(2 x speed + (power > 0 ? 0.5 x power + 0.5 : 0)), plus for a critical
// arrow the fixed bonus or a random integer in [0, damage / 2 + 2).
float compute_arrow_damage(double speed, bool critical, std::uint8_t power,
                           std::optional<std::uint32_t> fixed_bonus = std::nullopt);

// Item 373 without the splash bit: its "CustomPotionEffects", else the one
// effect of its damage value; empty for anything else.
std::vector<ItemPotionEffect> potion_effects_from_item(const types::ItemStack& item);

}  // namespace orvane::server::combat
