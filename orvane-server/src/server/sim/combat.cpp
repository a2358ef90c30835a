// Enchantment levels, armour points and protection enchantment points.
#include "orvane/server/sim/combat.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "orvane/nbt/io.hpp"

namespace orvane::server::combat {

namespace {
// Points per material (leather, chain, iron, diamond, gold) for helmet,
// chestplate, leggings, boots: items 298..317 in that order.
constexpr std::array<std::array<std::uint8_t, 4>, 5> kArmorTable{{
    {1, 3, 2, 1},
    {2, 5, 4, 1},
    {2, 6, 5, 2},
    {3, 8, 6, 3},
    {2, 5, 3, 1},
}};

// Looks only at the count. is_item below also wants a positive item id, so an empty slot stored
// with id 0 or less fails there.
bool present(const std::optional<types::ItemStack>& item) {
    return item && item->count >= 1;
}
bool is_item(const std::optional<types::ItemStack>& s) {
    return s && s->item_id >= 1 && s->count >= 1;
}
}  // namespace

// Returns nothing for absent, empty or unreadable data, so callers can't tell these cases apart.
// The stack's own reader is tried first and the whole-file reader only when that fails.
std::optional<nbt::NbtCompound> parse_item_nbt(const types::ItemStack& stack) {
    if (!stack.nbt || stack.nbt->empty()) return std::nullopt;
    const auto& bytes = *stack.nbt;
    if (bytes.size() == 2 && bytes[0] == 0x0A && bytes[1] == 0x00) return std::nullopt;
    if (auto root = stack.nbt_compound()) return root;
    // A whole NBT file, compressed or not.
    if (auto file = nbt::from_bytes(bytes)) return std::move(file->second);
    return std::nullopt;
}

std::vector<types::EnchantPair> parse_item_enchants(const types::ItemStack& stack) {
    return stack.enchants();
}

// When an enchantment is listed more than once, the highest level counts and levels are not added.
// They are held within 0 to 255, so 300 becomes 255 and a negative level counts as 0.
std::uint8_t enchant_level(const types::ItemStack& stack, std::int16_t enchant_id) {
    if (stack.item_id < 1 || stack.count < 1) return 0;
    int best = 0;
    for (const auto& [id, level] : stack.enchants())
        if (id == enchant_id) best = std::max(best, std::clamp<int>(level, 0, 255));
    return static_cast<std::uint8_t>(best);
}

// Gathers the bow levels in one pass, keeping the highest of any duplicates. Infinity is a plain
// flag and needs a level above 0. An empty slot or a stack without NBT returns the defaults.
BowEnchants bow_enchants(const std::optional<types::ItemStack>& stack) {
    BowEnchants out;
    if (!is_item(stack) || !stack->nbt || stack->nbt->empty()) return out;
    for (const auto& [id, level] : stack->enchants()) {
        const auto l = static_cast<std::uint8_t>(std::clamp<int>(level, 0, 255));
        if (id == 48) out.power = std::max(out.power, l);
        if (id == 49) out.punch = std::max(out.punch, l);
        if (id == 51 && level > 0) out.infinity = true;
    }
    return out;
}

WeaponEnchants melee_weapon_enchants(const std::optional<types::ItemStack>& stack) {
    WeaponEnchants out;
    if (!is_item(stack) || !stack->nbt || stack->nbt->empty()) return out;
    for (const auto& [id, level] : stack->enchants()) {
        const auto l = static_cast<std::uint8_t>(std::clamp<int>(level, 0, 255));
        if (id == 16) out.sharpness = std::max(out.sharpness, l);
        if (id == 19) out.knockback = std::max(out.knockback, l);
    }
    return out;
}

// The id less 256 is the index into the table: item 276 reads entry 20, which is 8. Anything
// outside the range, an empty hand included, deals 1.
float melee_base_damage(const std::optional<types::ItemStack>& held) {
    // Items 256 to 286: shovels, pickaxes, axes and swords of each material.
    static constexpr std::array<float, 31> kDamage{4, 5, 6, 1, 1, 1, 1, 1, 1, 1, 1, 7, 5, 2, 3, 4,
                                                   6, 3, 4, 5, 8, 5, 6, 7, 1, 1, 1, 5, 2, 3, 4};
    if (!is_item(held) || held->item_id < 256 || held->item_id > 286) return 1.0F;
    return kDamage[static_cast<std::size_t>(held->item_id - 256)];
}

// The order of the steps sets the result: weakness is subtracted, strength multiplies, a critical
// hit multiplies by 1.5, and sharpness is added last so that the critical doesn't scale it. Item
// 276 with sharpness 5 deals 8 * 1.5 + 6.25 = 18.25 on a critical hit without effects.
MeleeAttack compute_melee_attack(const MeleeInput& in) {
    // Effect levels count in eight bits: an amplifier of 127 is level 128.
    const auto level = [](std::int8_t a) {
        return static_cast<float>(static_cast<std::uint8_t>(std::max<int>(a, 0) + 1));
    };
    MeleeAttack out;
    float b = melee_base_damage(in.held);
    // Held at 0 before strength multiplies, so a strong weakness can't turn into a larger negative
    // value.
    if (in.weakness) b = std::max(b - 0.5F * level(*in.weakness), 0.0F);
    if (in.strength) b = b * (1.3F * level(*in.strength) + 1.0F);
    // A critical hit needs a real fall: a vertical velocity of exactly -0.05 is not enough.
    out.critical = !in.on_ground && !in.sprinting && !in.in_liquid && !in.on_climbable &&
                   !in.blind && !in.riding && in.vertical_velocity < -0.05;
    if (out.critical) b *= 1.5F;
    if (is_item(in.held) && in.held->nbt && !in.held->nbt->empty()) {
        const auto e = melee_weapon_enchants(in.held);
        out.sharpness = e.sharpness;
        out.knockback = e.knockback;
        if (e.sharpness > 0) b += 1.25F * static_cast<float>(e.sharpness);
    }
    out.damage = std::max(b, 0.0F);
    return out;
}

// The base push runs from attacker to victim, and the extra push follows the attacker's yaw. The
// unnamed height arguments play no part. At yaw 0, with the victim straight ahead on the ground,
// level 1 and sprint 1 give z 0.4 + 1.0 = 1.4 and y 0.5.
Knockback compute_melee_knockback(double ax, double, double az, float yaw, double vx, double,
                                  double vz, bool on_ground, std::uint8_t level,
                                  std::uint8_t sprint) {
    const double rad = static_cast<double>(yaw) * 0.017453292519943295;
    const double s = std::sin(rad), c = std::cos(rad);
    const double dx = vx - ax, dz = vz - az;
    const double d = std::sqrt(dx * dx + dz * dz);
    // The facing direction stands in when the two are less than 0.001 apart, where dividing by d
    // would be unstable or impossible.
    double nx = -s, nz = c;
    if (d >= 0.001) nx = dx / d, nz = dz / d;
    Knockback k{nx * 0.4, on_ground ? 0.4 : 0.36, nz * 0.4};
    const int total = std::min(static_cast<int>(level) + sprint, 255);
    if (total > 0) {
        k.x -= s * (total * 0.5);
        k.z += c * (total * 0.5);
        k.y += 0.1;
    }
    return k;
}

// Each reduction works on what the one before it left. A blocked melee hit of 10 becomes 5.5, and
// 20 armour points bring it to 1.1. Void damage passes unreduced, while NaN, infinite and
// non-positive damage becomes 0.
float apply_defense_reductions(float damage, plugin::DamageCause cause, bool sword_blocking,
                               ArmorSlots armor, std::optional<std::int8_t> resistance) {
    using plugin::DamageCause;
    if (!std::isfinite(damage) || damage <= 0.0F) return 0.0F;
    if (cause == DamageCause::Void) return damage;
    if (sword_blocking && (cause == DamageCause::Melee || cause == DamageCause::Projectile ||
                           cause == DamageCause::Explosion))
        damage = (damage + 1.0F) * 0.5F;
    // Fall and effect damage skip armour points but are still reduced by protection enchantments
    // and resistance.
    if (cause != DamageCause::Fall && cause != DamageCause::Effect) {
        if (const std::uint8_t p = total_armor_points(armor); p > 0)
            damage *= 1.0F - 0.04F * static_cast<float>(p);
    }
    if (const std::uint8_t e = compute_protection_epf(armor, cause); e > 0)
        damage *= std::max(1.0F - 0.03F * static_cast<float>(e), 0.0F);
    if (resistance) {
        // Amplifier 4 is level 5 and removes all damage. The floor at 0 keeps higher levels from
        // making it negative.
        const auto level = static_cast<std::uint8_t>(std::max<int>(*resistance, 0) + 1);
        damage *= std::max(1.0F - 0.2F * static_cast<float>(level), 0.0F);
    }
    return std::max(damage, 0.0F);
}

// Averages the colours per channel, weighted by level. Effect 1 at amplifier 0 and effect 5 at
// amplifier 1 have reds of 124 and 147, giving (124 + 2 * 147) / 3 = 139.
std::uint32_t compute_blended_potion_color(
    std::span<const std::pair<std::int8_t, std::int8_t>> effects) {
    static constexpr std::array<std::uint32_t, 24> kColors{
        0,        0x7CAFC6, 0x5A6C81, 0xD9C043, 0x4A4217, 0x932423, 0xF82423, 0x430A09,
        0x22FF4C, 0x551D4A, 0xCD5CAB, 0x99453A, 0xE49A3A, 0x2E5299, 0x7F8392, 0x1F1F23,
        0x1F1FA1, 0x587653, 0x484D48, 0x4E9331, 0x352A27, 0xF87D23, 0x2552A5, 0xF82423};
    std::uint64_t r = 0, g = 0, b = 0, weights = 0;
    for (const auto& [id, amplifier] : effects) {
        // Keeps the table index in range; an unknown effect adds neither colour nor weight.
        if (id < 1 || id > 23) continue;
        const std::uint64_t w = static_cast<std::uint64_t>(std::max<int>(amplifier, 0)) + 1;
        const std::uint32_t c = kColors[static_cast<std::size_t>(id)];
        r += ((c >> 16) & 0xFF) * w;
        g += ((c >> 8) & 0xFF) * w;
        b += (c & 0xFF) * w;
        weights += w;
    }
    // No usable effect gives 0, which also avoids dividing by zero.
    if (weights == 0) return 0;
    return static_cast<std::uint32_t>((r / weights) << 16 | (g / weights) << 8 | (b / weights));
}

// Points depend on the item's id, not on the slot it is in. Id 311 has offset 13, so row 3, column
// 1 gives 8. The total is capped at 20.
std::uint8_t total_armor_points(ArmorSlots armor) {
    unsigned total = 0;
    for (const auto& item : armor) {
        if (!present(item) || item->item_id < 298 || item->item_id > 317) continue;
        const int offset = item->item_id - 298;
        total +=
            kArmorTable[static_cast<std::size_t>(offset / 4)][static_cast<std::size_t>(offset % 4)];
    }
    return static_cast<std::uint8_t>(std::min(total, 20U));
}

// Adds up levels over all pieces, with the specialised enchantments counting only for their own
// cause. Against a projectile, level 4 of id 0 and level 4 of id 4 give 4 + 8 = 12.
std::uint8_t compute_protection_epf(ArmorSlots armor, plugin::DamageCause cause) {
    using plugin::DamageCause;
    if (cause == DamageCause::Void) return 0;
    long total = 0;
    for (const auto& item : armor) {
        if (!present(item)) continue;
        for (const auto& [id, level] : item->enchants()) {
            if (level <= 0) continue;
            switch (id) {
                case 0:
                    total += level;
                    break;
                case 1:
                    if (cause == DamageCause::Fire) total += 2L * level;
                    break;
                case 2:
                    if (cause == DamageCause::Fall) total += 3L * level;
                    break;
                case 3:
                    if (cause == DamageCause::Explosion) total += 2L * level;
                    break;
                case 4:
                    if (cause == DamageCause::Projectile) total += 2L * level;
                    break;
                default:
                    break;
            }
            // Stopping at the cap gives the same result as summing on, because levels of 0 or less
            // are skipped and the total can only grow.
            if (total >= 20) return 20;
        }
    }
    return static_cast<std::uint8_t>(std::min(total, 20L));
}

}  // namespace orvane::server::combat
