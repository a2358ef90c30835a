// The connection's timed writes: a flush, a raw packet and a translated
// packet each within a time-out, buffering a translated packet without a
// flush, the login- and play-state disconnects, and the Base64 encoder used
// for the server icon.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "orvane/common/error.hpp"
#include "orvane/protocol/packets/play_clientbound.hpp"
#include "orvane/protocol/stream.hpp"
#include "orvane/server/network/translator.hpp"
#include "orvane/server/player.hpp"

namespace orvane::server::network {

using protocol::MinecraftStream;

inline constexpr std::chrono::seconds kDisconnectWriteTimeout{2};
inline constexpr std::chrono::seconds kStageWriteTimeout{15};

// Nothing pending succeeds at once without touching the socket.
asio::awaitable<common::Result<void>> flush_with_timeout(
    std::chrono::steady_clock::duration timeout, MinecraftStream& stream);

asio::awaitable<common::Result<void>> write_raw_with_timeout(
    std::chrono::steady_clock::duration timeout, MinecraftStream& stream, std::int32_t packet_id,
    protocol::ByteView payload);

// Every translated packet is written in order, each with the full time-out.
asio::awaitable<common::Result<void>> write_translated_with_timeout(
    std::chrono::steady_clock::duration timeout, MinecraftStream& stream,
    VersionTranslator& translator, const protocol::packets::PlayClientbound& packet);

// Frames into the pending-write buffer; nothing is flushed. The first error
// leaves what was already appended.
common::Result<void> buffer_translated_only(MinecraftStream& stream, VersionTranslator& translator,
                                            const protocol::packets::PlayClientbound& packet);

// Login-state disconnect within 2 s; never fails.
asio::awaitable<void> send_login_disconnect(MinecraftStream& stream, VersionTranslator& translator,
                                            std::string_view legacy_text);

// Play-state disconnect with the player's stored kick reason, else the
// fallback text, within 2 s; never fails.
asio::awaitable<void> send_play_disconnect_immediate(std::string_view fallback_text,
                                                     MinecraftStream& stream,
                                                     VersionTranslator& translator,
                                                     ConnectedPlayer& player);

// Standard Base64 with "=" padding.
std::string encode_base64(std::span<const std::uint8_t> bytes);

}  // namespace orvane::server::network
