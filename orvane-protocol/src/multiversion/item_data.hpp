// The item-data rewrites of each slot range.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "orvane/protocol/multiversion/items.hpp"

namespace orvane::protocol::multiversion {

// 107 to 392.
types::ItemStack legacy_item_for_slot(const types::ItemStack& item, std::int32_t protocol);
types::ItemStack reverse_slot_1_9_to_1_12(types::ItemStack item, std::int32_t protocol);
// 393 to 765: the NBT field written for the item.
std::optional<Bytes> translate_nbt_1_13_to_1_20_4(const types::ItemStack& item,
                                                  std::int32_t protocol);
ProtocolResult<OptionalItem> reverse_nbt_1_13_to_1_20_4(std::int16_t item_id, std::int8_t count,
                                                        std::int16_t damage,
                                                        std::optional<Bytes> nbt,
                                                        std::int32_t protocol);
bool is_damageable_legacy_item(std::int32_t id);
NbtList convert_legacy_ench_list_to_modern(const NbtList& list);
NbtList convert_modern_ench_list_to_legacy(const NbtList& list);
// A pattern name (or already a code) as the 1.8 pattern code; "b" when unknown.
std::string_view banner_pattern_modern_to_code(std::string_view text);

// One custom potion effect of item NBT, in either field naming.
struct ParsedPotionEffect {
    std::int32_t amplifier = 0;
    std::int32_t duration = 0;
    std::uint8_t effect_id = 0;  // the 1.8 effect number
    bool ambient = false;
    bool show_particles = true;
    bool show_icon = true;
};
std::optional<ParsedPotionEffect> parse_potion_effect_nbt(const NbtValue& value);
std::optional<NbtValue> potion_effect_to_modern_nbt(const ParsedPotionEffect& effect);
NbtValue potion_effect_to_legacy_nbt(const ParsedPotionEffect& effect);
std::optional<std::string_view> legacy_effect_name(std::int32_t id);
std::optional<std::uint8_t> legacy_effect_by_name(std::string_view name);

// The 1.8 enchantments of a list as (wire id, level) pairs, in list order.
std::vector<std::pair<std::int32_t, std::int32_t>> extract_wire_enchantments(const NbtList& list,
                                                                             std::int32_t protocol);
// The attribute_modifiers payload of an "AttributeModifiers" list, or none.
std::optional<Bytes> encode_attribute_modifiers_component(const NbtList& elements,
                                                          std::int32_t protocol,
                                                          std::int32_t hide_flags);

// 766 and later: the component list (added count, removed count, components).
void encode_1_20_5_components(Bytes& out, const types::ItemStack& item, std::int32_t protocol);
ProtocolResult<OptionalItem> decode_1_20_5_slot_inner(PacketReader& reader, std::int32_t protocol,
                                                      bool delimited, std::size_t depth,
                                                      NbtBudget& budget);

}  // namespace orvane::protocol::multiversion
