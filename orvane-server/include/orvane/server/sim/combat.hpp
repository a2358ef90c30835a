// Enchantment levels of items, armour points and protection enchantment points
// of a player's four armour slots (inventory slots 5 to 8: helmet, chestplate,
// leggings, boots).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "orvane/nbt/tag.hpp"

#include "orvane/plugin/events/core.hpp"
#include "orvane/types/item.hpp"

namespace orvane::server::combat {

using ArmorSlots = std::span<const std::optional<types::ItemStack>, 4>;

// The stack's NBT compound; none without bytes, for the bare empty compound
// (0x0A 0x00) and for bytes no reading accepts.
std::optional<nbt::NbtCompound> parse_item_nbt(const types::ItemStack& stack);
// The "ench" list as (id, level) pairs in list order (the item's own reader).
std::vector<types::EnchantPair> parse_item_enchants(const types::ItemStack& stack);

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

struct WeaponEnchants {
    std::uint8_t sharpness = 0;
    std::uint8_t knockback = 0;
};
WeaponEnchants melee_weapon_enchants(const std::optional<types::ItemStack>& stack);

struct MeleeInput {
    std::optional<types::ItemStack> held;
    double vertical_velocity = 0;
    std::optional<std::int8_t> strength;  // amplifiers
    std::optional<std::int8_t> weakness;
    // Each of these rules a critical hit out.
    bool on_ground = false, sprinting = false, in_liquid = false, on_climbable = false,
         blind = false, riding = false;
};
struct MeleeAttack {
    float damage = 0;
    std::uint8_t sharpness = 0;
    std::uint8_t knockback = 0;
    bool critical = false;
};
// The held item's base damage, weakness, strength, the critical bonus and Sharpness.
MeleeAttack compute_melee_attack(const MeleeInput& input);
// 1.0 for anything but the swords and tools 256 to 286.
float melee_base_damage(const std::optional<types::ItemStack>& held);

struct Knockback {
    double x = 0, y = 0, z = 0;
    friend bool operator==(const Knockback&, const Knockback&) = default;
};
// Away from the attacker (along its look when both stand in one spot), more
// with Knockback and sprinting.
Knockback compute_melee_knockback(double attacker_x, double attacker_y, double attacker_z,
                                  float attacker_yaw, double victim_x, double victim_y,
                                  double victim_z, bool victim_on_ground,
                                  std::uint8_t knockback_level, std::uint8_t sprint_bonus);

// Blocking, armour points, protection enchantments and resistance, in that
// order; void damage passes unchanged, anything not positive and finite is 0.
float apply_defense_reductions(float damage, plugin::DamageCause cause, bool sword_blocking,
                               ArmorSlots armor, std::optional<std::int8_t> resistance_amplifier);

// The weighted mean of the effects' colours (ids 1 to 23), weight amplifier + 1; 0 without any.
std::uint32_t compute_blended_potion_color(
    std::span<const std::pair<std::int8_t, std::int8_t>> effects);

// 0..20 by the protocol-47 armour table (items 298 to 317).
std::uint8_t total_armor_points(ArmorSlots armor);
// 0..20: Protection, plus the enchantment matching the cause; 0 for void.
std::uint8_t compute_protection_epf(ArmorSlots armor, plugin::DamageCause cause);

}  // namespace orvane::server::combat
