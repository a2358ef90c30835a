// Stateless broadcast pre-framing: a packet whose translation needs no
// connection's state is translated and framed once per (protocol,
// compression threshold) group of viewers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "orvane/protocol/codec.hpp"
#include "orvane/protocol/multiversion/translator.hpp"

namespace orvane::protocol::multiversion {

// False for the kinds whose translation reads or changes a translator's state.
bool is_stateless_play_clientbound(const packets::PlayClientbound& packet);
// The translation on this thread's translator; nothing for a stateful packet or a failure.
std::optional<PacketList> encode_play_clientbound_raw_stateless(
    std::int32_t protocol, const packets::PlayClientbound& packet);
// One frame per translated packet, in order; nothing for a stateful packet or any failure.
std::optional<std::vector<SharedBytes>> preframe_stateless_broadcast(
    std::int32_t protocol, std::int32_t threshold, const packets::PlayClientbound& packet);
// Appends the frames of every packet; false (and nothing appended) when one is stateful or fails.
bool preframe_stateless_packets_into(std::int32_t protocol, std::int32_t threshold,
                                     std::span<const packets::PlayClientbound* const> packets,
                                     Bytes& out);
std::optional<SharedBytes> preframe_stateless_broadcast_batch(
    std::int32_t protocol, std::int32_t threshold,
    std::span<const packets::PlayClientbound* const> packets);
// A destroy of players' entities framed for protocol-47 clients, whose translators keep
// nothing for a player's entity: the bytes their own translators would write.
std::optional<SharedBytes> preframe_native_player_destroy(
    std::int32_t threshold, const packets::play::clientbound::DestroyEntities& packet);
// The largest frame the pre-framing produces for a protocol.
std::size_t preframe_limit(std::int32_t protocol);

}  // namespace orvane::protocol::multiversion
