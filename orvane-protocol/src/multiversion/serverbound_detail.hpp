// The serverbound translations of single packet kinds.
#pragma once

#include "orvane/protocol/multiversion/translator.hpp"

namespace orvane::protocol::multiversion::detail {

using Decoded = ProtocolResult<std::optional<packets::PlayServerbound>>;
using Clock = VersionTranslator::Clock;

Decoded decode_native(VersionTranslator& t, std::int32_t id, ByteView payload,
                      Clock::time_point now);
// Decoded has three outcomes: an error, a packet to pass on, or a success holding an empty
// optional. The last means the input was read in full but has no native counterpart, as with a
// click on slot 4 of a brewing stand.
Decoded decode_teleport_confirm(VersionTranslator& t, PacketReader& r);
Decoded decode_use_entity(VersionTranslator& t, PacketReader& r, Clock::time_point now);
Decoded decode_digging(VersionTranslator& t, PacketReader& r);
Decoded decode_use_item(VersionTranslator& t, PacketReader& r, Clock::time_point now);
Decoded decode_entity_action(VersionTranslator& t, PacketReader& r);
Decoded decode_steer_vehicle(VersionTranslator& t, PacketReader& r);
Decoded decode_client_settings(VersionTranslator& t, PacketReader& r);
Decoded decode_resource_pack(VersionTranslator& t, PacketReader& r);
// Window packets.
Decoded decode_close_window(VersionTranslator& t, PacketReader& r);
// Besides the reader, this depends on the window mirror, container sizes and brewing stand set
// held in t, so those must match what the client has open.
Decoded decode_click_window(VersionTranslator& t, PacketReader& r);
Decoded decode_creative_action(VersionTranslator& t, PacketReader& r);
// Component hashes are skipped, so a returned stack has id, count and damage but no NBT. An empty
// optional stands for an empty slot or for an item without a usable legacy id.
ProtocolResult<std::optional<types::ItemStack>> decode_hashed_stack(PacketReader& r,
                                                                    std::int32_t protocol);
// The window state of a closed window is dropped.
void forget_window(VersionTranslator& t, std::uint8_t window);

ProtocolResult<bool> read_move_flags(PacketReader& r, std::int32_t protocol);
ProtocolResult<void> consume_chat_message_trailing(PacketReader& r, std::int32_t protocol);
ProtocolResult<void> consume_chat_command_trailing(PacketReader& r, std::int32_t protocol);
ProtocolResult<void> consume_chat_command_signed_trailing(PacketReader& r, std::int32_t protocol);

}  // namespace orvane::protocol::multiversion::detail
