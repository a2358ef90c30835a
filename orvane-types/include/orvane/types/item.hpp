// Item stacks in protocol-1.8 terms with their NBT kept as raw bytes, the
// stacking rules, and the readers and builders of the item NBT conventions
// (display name, lore, leather colour, enchantments, hide flags, unbreakable,
// custom potion effects).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvane/common/error.hpp"
#include "orvane/nbt/tag.hpp"

namespace orvane::types {

// (enchantment id, level)
using EnchantPair = std::pair<std::int16_t, std::int16_t>;

struct CustomPotionEffect {
    std::uint8_t id = 0;         // potion effect id (1 speed, 8 jump boost, 14 invisibility)
    std::uint8_t amplifier = 0;  // level minus one
    std::int32_t duration = 0;   // game ticks
    bool ambient = false;
    bool show_particles = true;

    friend bool operator==(const CustomPotionEffect&, const CustomPotionEffect&) = default;
};

// Parse limits of the stored NBT: a budget of their own, the root's charge included.
inline constexpr std::uint64_t kItemNbtByteBudget = 2'097'152;
inline constexpr std::uint64_t kItemNbtNodeBudget = 65'536;

// One item. `nbt` holds one complete root compound: the named-root form (what the
// builders write, with the empty root name) or the nameless network-root form.
// Equality compares the bytes: absent and empty are different there.
struct ItemStack {
    std::int16_t item_id = 0;
    std::int8_t count = 0;
    std::int16_t damage = 0;
    std::optional<std::vector<std::uint8_t>> nbt;

    friend bool operator==(const ItemStack&, const ItemStack&) = default;

    // ---- readers: never fail, never change the stack ----

    // The stored NBT as a compound; absent when there is none or it does not parse.
    std::optional<nbt::NbtCompound> nbt_compound() const;
    // Same, but says why stored bytes do not parse (none stored gives an absent compound).
    common::Result<std::optional<nbt::NbtCompound>> nbt_compound_checked() const;

    std::optional<std::string> display_name() const;
    std::vector<std::string> lore() const;
    std::optional<std::int32_t> leather_color() const;
    std::optional<std::int32_t> hide_flags() const;
    bool is_unbreakable() const;
    std::vector<EnchantPair> enchants() const;

    // 1, 16 or 64, by item id alone.
    static std::uint8_t max_stack_size(std::int16_t item_id);
    // Same positive id, positive counts, same damage and equal NBT (bytes, else compounds).
    bool can_stack_with(const ItemStack& other) const;

    // ---- builders: return the changed stack ----
    //
    // Each parses the whole compound, changes its own keys and encodes it again.
    // Stored bytes that do not parse are left as they are (the stack is returned
    // unchanged); so are they when the result cannot be encoded. The try_ forms
    // report either case as an error instead.

    ItemStack with_nbt(std::optional<std::vector<std::uint8_t>> bytes) const;

    ItemStack with_display(std::string_view name,
                           std::initializer_list<std::string_view> lore) const;
    ItemStack with_display(std::string_view name, std::span<const std::string_view> lore) const;
    ItemStack with_display(std::string_view name, std::span<const std::string> lore) const;
    ItemStack with_hide_flags(std::int32_t flags) const;
    ItemStack add_hide_flags(std::int32_t flags) const;
    ItemStack with_unbreakable(bool unbreakable) const;
    ItemStack with_leather_color(std::int32_t color) const;
    ItemStack with_enchants(std::initializer_list<EnchantPair> pairs) const;
    ItemStack with_enchants(std::span<const EnchantPair> pairs) const;
    ItemStack with_merged_enchants(std::initializer_list<EnchantPair> pairs) const;
    ItemStack with_merged_enchants(std::span<const EnchantPair> pairs) const;
    ItemStack with_custom_potion_effects(std::initializer_list<CustomPotionEffect> effects) const;
    ItemStack with_custom_potion_effects(std::span<const CustomPotionEffect> effects) const;

    common::Result<ItemStack> try_with_display(std::string_view name,
                                               std::initializer_list<std::string_view> lore) const;
    common::Result<ItemStack> try_with_display(std::string_view name,
                                               std::span<const std::string_view> lore) const;
    common::Result<ItemStack> try_with_display(std::string_view name,
                                               std::span<const std::string> lore) const;
    common::Result<ItemStack> try_with_hide_flags(std::int32_t flags) const;
    common::Result<ItemStack> try_add_hide_flags(std::int32_t flags) const;
    common::Result<ItemStack> try_with_unbreakable(bool unbreakable) const;
    common::Result<ItemStack> try_with_leather_color(std::int32_t color) const;
    common::Result<ItemStack> try_with_enchants(std::span<const EnchantPair> pairs) const;
    common::Result<ItemStack> try_with_merged_enchants(std::span<const EnchantPair> pairs) const;
    common::Result<ItemStack> try_with_custom_potion_effects(
        std::span<const CustomPotionEffect> effects) const;
};

// ---- compound operations used by the readers and builders ----

// The "display" compound, inserted empty first when missing or of another type.
nbt::NbtCompound& ensure_display_compound(nbt::NbtCompound& root);
// Removes "display" when it is a compound without entries.
void prune_empty_display(nbt::NbtCompound& root);
// The (id, level) pairs of the "ench" list: Short or Int id (low 16 bits), level as
// Short, Int (low 16 bits) or Byte, 1 when missing; entries without an id skipped.
std::vector<EnchantPair> extract_enchants_from_compound(const nbt::NbtCompound& root);
// A List of one {id: Short, lvl: Short} compound per pair, in order.
nbt::NbtTag encode_ench_list_tag(std::span<const EnchantPair> pairs);

}  // namespace orvane::types
