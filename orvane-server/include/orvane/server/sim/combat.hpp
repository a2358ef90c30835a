// Enchantment levels of items, armour points and protection enchantment points
// of a player's four armour slots (inventory slots 5 to 8: helmet, chestplate,
// leggings, boots).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "orvane/plugin/events/core.hpp"
#include "orvane/types/item.hpp"

namespace orvane::server::combat {

using ArmorSlots = std::span<const std::optional<types::ItemStack>, 4>;

// 0 unless the stack is an item; else the highest level of that enchantment,
// each clamped to 0..255.
std::uint8_t enchant_level(const types::ItemStack& stack, std::int16_t enchant_id);

struct BowEnchants {
    std::uint8_t power = 0;
    std::uint8_t punch = 0;
    bool infinity = false;
};
// Only an item with NBT bytes has any.
BowEnchants bow_enchants(const std::optional<types::ItemStack>& stack);

// 0..20 by the protocol-47 armour table (items 298 to 317).
std::uint8_t total_armor_points(ArmorSlots armor);
// 0..20: Protection, plus the enchantment matching the cause; 0 for void.
std::uint8_t compute_protection_epf(ArmorSlots armor, plugin::DamageCause cause);

}  // namespace orvane::server::combat
