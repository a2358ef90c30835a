// Enchantment levels, armour points and protection enchantment points.
#include "orvane/server/sim/combat.hpp"

#include <algorithm>
#include <array>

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

bool present(const std::optional<types::ItemStack>& item) {
    return item && item->count >= 1;
}
bool is_item(const std::optional<types::ItemStack>& s) {
    return s && s->item_id >= 1 && s->count >= 1;
}
}  // namespace

std::uint8_t enchant_level(const types::ItemStack& stack, std::int16_t enchant_id) {
    if (stack.item_id < 1 || stack.count < 1) return 0;
    int best = 0;
    for (const auto& [id, level] : stack.enchants())
        if (id == enchant_id) best = std::max(best, std::clamp<int>(level, 0, 255));
    return static_cast<std::uint8_t>(best);
}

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
            if (total >= 20) return 20;
        }
    }
    return static_cast<std::uint8_t>(std::min(total, 20L));
}

}  // namespace orvane::server::combat
