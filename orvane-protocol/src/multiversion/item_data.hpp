// The item-data rewrites of each slot range. Until they are built, items
// reach 1.9-1.12 clients with their 1.8 NBT and newer clients plain (id and
// count), and what newer clients send comes back without item data.
#pragma once

#include <cstdint>
#include <optional>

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
// 766 and later: the component list (added count, removed count, components).
void encode_1_20_5_components(Bytes& out, const types::ItemStack& item, std::int32_t protocol);
ProtocolResult<OptionalItem> decode_1_20_5_slot_inner(PacketReader& reader, std::int32_t protocol,
                                                      bool delimited, std::size_t depth,
                                                      NbtBudget& budget);

}  // namespace orvane::protocol::multiversion
