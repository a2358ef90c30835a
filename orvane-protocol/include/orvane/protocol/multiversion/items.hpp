// Items across versions: the slot codec of every protocol range (the one
// place where items cross the multi-version layer), the slot-NBT helpers, and
// the legacy text of item names and messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "orvane/protocol/multiversion/nbt_value.hpp"
#include "orvane/types/chat/component.hpp"
#include "orvane/types/item.hpp"

namespace orvane::protocol::multiversion {

using OptionalItem = std::optional<types::ItemStack>;

// Appends the slot of `item` in the layout of `protocol`. Never fails.
void encode_slot(Bytes& out, const OptionalItem& item, std::int32_t protocol);
// Reads one slot back into its 1.8 form, charging `budget` (shared by every slot of a packet).
ProtocolResult<OptionalItem> decode_slot_with_budget(PacketReader& reader, std::int32_t protocol,
                                                     NbtBudget& budget);
// The creative-mode slot of 770 and later, whose components carry their lengths.
ProtocolResult<OptionalItem> decode_untrusted_slot_with_budget(PacketReader& reader,
                                                               std::int32_t protocol,
                                                               NbtBudget& budget);
ProtocolResult<OptionalItem> decode_slot(PacketReader& reader, std::int32_t protocol);
ProtocolResult<OptionalItem> decode_untrusted_slot(PacketReader& reader, std::int32_t protocol);

// The NBT field of a slot: none for 0x00, else the compound in the stored named form.
ProtocolResult<std::optional<Bytes>> read_slot_nbt(PacketReader& reader, bool nameless,
                                                   NbtBudget& budget);
// Stored NBT as the NBT field of a slot, named or nameless; malformed NBT is 0x00.
void write_legacy_nbt_for_slot(Bytes& out, const std::optional<Bytes>& nbt, bool nameless);
// The root compound's entries of stored NBT bytes (named or nameless form), or none.
std::optional<NbtEntries> parse_named_root_compound(ByteView bytes);
ProtocolResult<void> skip_nbt_compound_inline(PacketReader& reader, std::size_t depth,
                                              NbtBudget& budget);
ProtocolResult<void> skip_nbt_payload_inline_with_budget(PacketReader& reader, std::uint8_t tag,
                                                         std::size_t depth, NbtBudget& budget);

// A client item id back to the 1.8 item id and damage, and the other way.
std::pair<std::int16_t, std::int16_t> reverse_item_id(std::int32_t wire_id, std::int32_t protocol);
std::int32_t translate_item_id(std::int16_t item_id, std::int16_t damage, std::int32_t protocol);

// ---- legacy text ----

// The component tree as one section-sign coded string.
std::string chat_component_to_legacy_str(const types::ChatComponent& component);
// Stored or received text that may be JSON chat text, as a legacy string.
std::string json_to_legacy_text(std::string_view text);
// An item name or lore line (legacy or JSON text) as a component.
types::ChatComponent legacy_item_text_component(std::string_view text);
std::string legacy_item_display_to_json(std::string_view text, std::int32_t protocol);

}  // namespace orvane::protocol::multiversion
