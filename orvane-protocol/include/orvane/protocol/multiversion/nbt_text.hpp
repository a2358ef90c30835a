// Text components for newer clients: legacy JSON up to 734, JSON from 735 to
// 764, a nameless NBT compound from 765; the NBT forms of hover events and the
// conversions between JSON values and NBT.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orvane/common/json.hpp"
#include "orvane/protocol/multiversion/nbt_value.hpp"
#include "orvane/types/chat/component.hpp"

namespace orvane::protocol::multiversion {

// The one place that chooses the form of a text component for a protocol.
void write_text_component(Bytes& out, const types::ChatComponent& component, std::int32_t protocol);
ProtocolResult<types::ChatComponent> read_text_component(PacketReader& reader,
                                                         std::int32_t protocol);

// The compound body (entries and the closing 0x00), written straight into `out`.
void stream_chat_component_nbt_body(Bytes& out, const types::ChatComponent& component,
                                    std::int32_t protocol);
NbtEntries chat_component_to_nbt_entries_impl(const types::ChatComponent& component,
                                              std::int32_t protocol);
NbtEntries chat_component_to_nbt_entries_for_version(const types::ChatComponent& component,
                                                     std::int32_t protocol);
NbtEntries chat_component_to_nbt_entries(const types::ChatComponent& component);
Bytes encode_chat_component_nbt_for_version(const types::ChatComponent& component,
                                            std::int32_t protocol);
Bytes encode_chat_component_nbt(const types::ChatComponent& component);

ProtocolResult<types::ChatComponent> decode_chat_component_nbt_with_budget(PacketReader& reader,
                                                                           NbtBudget& budget);
ProtocolResult<types::ChatComponent> decode_chat_component_nbt(PacketReader& reader);
ProtocolResult<std::optional<types::ChatComponent>> nbt_value_to_chat_component(
    const NbtValue& value, NbtBudget& budget);
ProtocolResult<types::ChatComponent> nbt_list_to_chat_component(const NbtList& elements,
                                                                NbtBudget& budget);
ProtocolResult<types::ChatComponent> nbt_entries_to_chat_component(const NbtEntries& entries,
                                                                   NbtBudget& budget);

bool is_valid_http_url(std::string_view text);
std::string sanitize_command_str(std::string_view text);

// ---- hover events ----

// The hover entry ("hoverEvent" up to 769, "hover_event" from 770), or none
// when the value cannot be written for the protocol.
std::optional<NbtEntry> encode_hover_event_nbt(const types::HoverEvent& hover,
                                               std::int32_t protocol);
std::optional<NbtValue> json_value_to_nbt(const common::JsonValue& value);
common::JsonValue nbt_value_to_json(const NbtValue& value);
std::optional<NbtValue> parse_uuid_nbt_from_json(const common::JsonValue& value);
bool is_valid_resource_id(std::string_view text);
ProtocolResult<common::JsonValue> parse_entity_hover_entries(const NbtEntries& entries,
                                                             NbtBudget& budget);
// The hover event of a received hover compound, or none.
ProtocolResult<std::optional<types::HoverEvent>> decode_hover_event_nbt(const NbtEntries& entries,
                                                                        NbtBudget& budget);

}  // namespace orvane::protocol::multiversion
