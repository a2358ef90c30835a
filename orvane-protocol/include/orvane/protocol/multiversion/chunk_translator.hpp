// Chunk columns, light and block entities for newer clients: the protocol-47
// column payload re-encoded in the layout of a client's protocol.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "orvane/protocol/error.hpp"
#include "orvane/protocol/packets/play_clientbound.hpp"
#include "orvane/protocol/reader.hpp"
#include "orvane/types/chat/component.hpp"

namespace orvane::protocol::multiversion {

using packets::play::clientbound::WireBlockEntity;

// The chunk-data payload (x, z first) without its packet id.
ProtocolResult<Bytes> translate_chunk_data(std::int32_t x, std::int32_t z, bool full,
                                           std::uint16_t mask,
                                           std::span<const std::uint8_t> payload,
                                           std::int32_t protocol);
ProtocolResult<Bytes> translate_chunk_data_for_dimension(std::int32_t protocol,
                                                         std::int8_t dimension, std::int32_t x,
                                                         std::int32_t z, bool full,
                                                         std::uint16_t mask,
                                                         std::span<const std::uint8_t> payload);
ProtocolResult<Bytes> translate_chunk_data_with_sky_light(std::int32_t protocol,
                                                          std::int8_t dimension, bool sky_light,
                                                          std::int32_t x, std::int32_t z, bool full,
                                                          std::uint16_t mask,
                                                          std::span<const std::uint8_t> payload);
ProtocolResult<Bytes> translate_chunk_data_with_block_entities(
    std::int32_t protocol, std::int8_t dimension, bool sky_light, std::int32_t x, std::int32_t z,
    bool full, std::uint16_t mask, std::span<const std::uint8_t> payload,
    std::span<const WireBlockEntity> block_entities);
ProtocolResult<Bytes> translate_chunk_data_uncached(
    std::int32_t protocol, std::int8_t dimension, bool sky_light, std::int32_t x, std::int32_t z,
    bool full, std::uint16_t mask, std::span<const std::uint8_t> payload,
    std::span<const WireBlockEntity> block_entities);

// The column sent where the world holds no chunk, built once per key.
Bytes encode_empty_void_chunk_payload(std::int32_t protocol, std::int8_t dimension, bool sky_light,
                                      std::int32_t x, std::int32_t z);
struct IdPayload {
    std::int32_t id = -1;
    Bytes payload;
};
IdPayload encode_empty_void_chunk_packet(std::int32_t protocol, std::int32_t x, std::int32_t z,
                                         bool sky_light);

// The update-light payload of clients 477 to 756.
ProtocolResult<Bytes> encode_update_light_uncached(std::int32_t protocol, bool sky, std::int32_t x,
                                                   std::int32_t z, std::uint16_t mask,
                                                   std::span<const std::uint8_t> data);
ProtocolResult<Bytes> encode_update_light_with_sky_light(std::int32_t protocol,
                                                         std::int8_t dimension, bool sky,
                                                         std::int32_t x, std::int32_t z,
                                                         std::uint16_t mask,
                                                         std::span<const std::uint8_t> data);
ProtocolResult<Bytes> encode_update_light_for_dimension(std::int32_t protocol,
                                                        std::uint8_t dimension, std::int32_t x,
                                                        std::int32_t z, std::uint16_t mask,
                                                        std::span<const std::uint8_t> data);
ProtocolResult<Bytes> encode_update_light(std::int32_t x, std::int32_t z, bool full,
                                          std::uint16_t mask, std::span<const std::uint8_t> data,
                                          std::int32_t protocol);

// Block entities: canonical names ("chest", "sign", ...) and the NBT a protocol expects.
std::optional<std::string_view> canonical_block_entity_name(std::string_view id);
std::optional<std::uint8_t> block_entity_name_to_1_8_action(std::string_view name);
std::optional<Bytes> convert_block_entity_nbt_for_version(std::string_view name, std::int32_t x,
                                                          std::int32_t y, std::int32_t z,
                                                          std::span<const std::uint8_t> nbt,
                                                          std::int32_t protocol);

// The four lines of a 1.8 sign block entity; nothing when unreadable or without a line.
std::optional<std::array<types::ChatComponent, 4>> extract_sign_lines_from_nbt(
    std::span<const std::uint8_t> nbt);

// 1.8 biome id to the index of the biome list the server announces (0 to 14).
std::uint8_t legacy_biome_to_registered_index(std::uint8_t biome);

}  // namespace orvane::protocol::multiversion
