// Fuzzes what the fight numbers read from item NBT that comes from outside:
// the compound, enchantments, weapon and bow levels, potion effects, the melee
// hit and the stacking test of two items cut from the same bytes.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "orvane/server/sim/combat.hpp"
#include "orvane/server/sim/potions.hpp"

using orvane::types::ItemStack;
namespace combat = orvane::server::combat;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 262'144) return 0;
    // The first byte picks the item kind and damage, the rest is the NBT.
    const std::uint8_t pick = data[0];
    static constexpr std::int16_t kIds[] = {276, 261, 373, 310, 1, 262, 283, 0};
    const std::int16_t id = kIds[pick & 7];
    const auto damage = static_cast<std::int16_t>((pick >> 3) * 0x1111);
    const std::vector<std::uint8_t> bytes(data + 1, data + size);
    const ItemStack stack{id, 1, damage, bytes};

    const auto root = combat::parse_item_nbt(stack);
    const auto pairs = combat::parse_item_enchants(stack);
    if (!root && !pairs.empty() && stack.nbt_compound()) std::abort();
    const auto bow = combat::bow_enchants(stack);
    const auto weapon = combat::melee_weapon_enchants(stack);
    if (combat::enchant_level(stack, 48) != bow.power) std::abort();
    if (combat::enchant_level(stack, 16) != weapon.sharpness) std::abort();
    for (const auto& e : combat::potion_effects_from_item(stack))
        if (e.duration < 0 || e.amplifier < 0) std::abort();

    combat::MeleeInput in;
    in.held = stack;
    in.vertical_velocity = -1;
    in.strength = static_cast<std::int8_t>(pick);
    const auto hit = combat::compute_melee_attack(in);
    if (!std::isfinite(hit.damage) || hit.damage < 0) std::abort();
    const std::array<std::optional<ItemStack>, 4> armour{stack, stack, stack, stack};
    const float reduced = combat::apply_defense_reductions(
        hit.damage, orvane::plugin::DamageCause::Melee, true, armour, in.strength);
    if (!(reduced >= 0) || reduced > hit.damage + 1) std::abort();

    // Two items from one cut of the bytes: stacking is symmetric and reflexive.
    const std::size_t cut = bytes.empty() ? 0 : pick % bytes.size();
    const ItemStack a{id, 1, damage, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + cut)};
    const ItemStack b{id, 1, damage, std::vector<std::uint8_t>(bytes.begin() + cut, bytes.end())};
    if (a.can_stack_with(b) != b.can_stack_with(a)) std::abort();
    if (id > 0 && !stack.can_stack_with(stack)) std::abort();
    return 0;
}
