// The connection's timed writes and disconnect helpers.
#include "orvane/server/network/write.hpp"

#include <fmt/format.h>

#include "orvane/server/network/timeout.hpp"

namespace orvane::server::network {

namespace {

common::Error protocol_error(const protocol::ProtocolError& e) {
    return common::Error(e.to_string());
}

}  // namespace

asio::awaitable<common::Result<void>> flush_with_timeout(
    std::chrono::steady_clock::duration timeout, MinecraftStream& stream) {
    if (stream.pending_write_bytes() == 0) co_return common::Result<void>{};
    auto r = co_await with_timeout(timeout, stream.flush_pending_writes());
    if (!r) co_return std::unexpected(common::Error("数据包刷新超时"));
    if (!*r) co_return std::unexpected(protocol_error(r->error()));
    co_return common::Result<void>{};
}

asio::awaitable<common::Result<void>> write_raw_with_timeout(
    std::chrono::steady_clock::duration timeout, MinecraftStream& stream, std::int32_t packet_id,
    protocol::ByteView payload) {
    auto r = co_await with_timeout(timeout, stream.write_raw_packet(packet_id, payload));
    if (!r) {
        const auto secs = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
        co_return std::unexpected(common::Error(fmt::format("TCP 写入超时（>{}s）", secs)));
    }
    if (!*r) co_return std::unexpected(protocol_error(r->error()));
    co_return common::Result<void>{};
}

asio::awaitable<common::Result<void>> write_translated_with_timeout(
    std::chrono::steady_clock::duration timeout, MinecraftStream& stream,
    VersionTranslator& translator, const protocol::packets::PlayClientbound& packet) {
    auto pairs = translator.encode_play_clientbound(packet);
    if (!pairs) co_return std::unexpected(protocol_error(pairs.error()));
    for (const auto& raw : *pairs) {
        auto ok = co_await write_raw_with_timeout(timeout, stream, raw.id, raw.payload);
        if (!ok) co_return ok;
    }
    co_return common::Result<void>{};
}

common::Result<void> buffer_translated_only(MinecraftStream& stream, VersionTranslator& translator,
                                            const protocol::packets::PlayClientbound& packet) {
    auto pairs = translator.encode_play_clientbound(packet);
    if (!pairs) return std::unexpected(protocol_error(pairs.error()));
    for (const auto& raw : *pairs) {
        if (auto ok = stream.buffer_raw_packet(raw.id, raw.payload); !ok)
            return std::unexpected(protocol_error(ok.error()));
    }
    return {};
}

asio::awaitable<void> send_login_disconnect(MinecraftStream& stream, VersionTranslator& translator,
                                            std::string_view legacy_text) {
    const auto packet =
        translator.encode_login_disconnect(types::ChatComponent::from_legacy_str(legacy_text));
    (void)co_await write_raw_with_timeout(kDisconnectWriteTimeout, stream, packet.id,
                                          packet.payload);
}

asio::awaitable<void> send_play_disconnect_immediate(std::string_view fallback_text,
                                                     MinecraftStream& stream,
                                                     VersionTranslator& translator,
                                                     ConnectedPlayer& player) {
    auto reason = player.take_kick_reason();
    types::ChatComponent component =
        reason ? std::move(*reason) : types::ChatComponent::from_legacy_str(fallback_text);
    const protocol::packets::PlayClientbound packet{
        protocol::packets::play::clientbound::Disconnect{std::move(component)}};
    (void)co_await write_translated_with_timeout(kDisconnectWriteTimeout, stream, translator,
                                                 packet);
}

std::string encode_base64(std::span<const std::uint8_t> bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v =
            (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        const std::uint32_t v = std::uint32_t{bytes[i]} << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        const std::uint32_t v =
            (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

}  // namespace orvane::server::network
