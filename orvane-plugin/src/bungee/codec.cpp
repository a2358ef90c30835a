// Java data-stream encodings of the "BungeeCord" channel and the reading of
// the proxy's answers.
#include <fmt/format.h>

#include "orvane/common/mutf8.hpp"
#include "orvane/common/utf8.hpp"
#include "orvane/plugin/bungee_api.hpp"

namespace orvane::plugin {

common::Result<void> write_utf(std::vector<std::uint8_t>& buffer, std::string_view text) {
    const std::size_t length = common::mutf8::encoded_length(text);
    if (length > max_java_utf_length) {
        return std::unexpected(common::Error(fmt::format(
            "Modified UTF-8 length {} exceeds Java writeUTF u16 maximum (65535)", length)));
    }
    const std::size_t start = buffer.size();
    buffer.resize(start + 2 + length);
    buffer[start] = static_cast<std::uint8_t>(length >> 8);
    buffer[start + 1] = static_cast<std::uint8_t>(length);
    common::mutf8::encode_into(text, buffer.data() + start + 2);
    return {};
}

std::optional<std::uint16_t> read_u16(std::span<const std::uint8_t>& cursor) {
    if (cursor.size() < 2) return std::nullopt;
    const auto value = static_cast<std::uint16_t>((cursor[0] << 8) | cursor[1]);
    cursor = cursor.subspan(2);
    return value;
}

std::optional<std::int32_t> read_i32(std::span<const std::uint8_t>& cursor) {
    if (cursor.size() < 4) return std::nullopt;
    const std::uint32_t value = (std::uint32_t{cursor[0]} << 24) |
                                (std::uint32_t{cursor[1]} << 16) | (std::uint32_t{cursor[2]} << 8) |
                                std::uint32_t{cursor[3]};
    cursor = cursor.subspan(4);
    return static_cast<std::int32_t>(value);
}

std::optional<std::string> read_utf(std::span<const std::uint8_t>& cursor) {
    std::span<const std::uint8_t> rest = cursor;
    const std::optional<std::uint16_t> length = read_u16(rest);
    if (!length || rest.size() < *length) return std::nullopt;
    const std::span<const std::uint8_t> bytes = rest.first(*length);
    cursor = rest.subspan(*length);
    auto text = common::mutf8::decode(bytes);
    if (!text) return std::nullopt;
    return std::move(*text);
}

std::vector<std::string> split_comma_list(std::string_view text) {
    std::vector<std::string> out;
    auto keep = [&](std::string_view piece) {
        piece = common::trim_white_space(piece);
        if (!piece.empty()) out.emplace_back(piece);
    };
    std::size_t start = 0;
    for (std::size_t at = text.find(", "); at != std::string_view::npos;
         at = text.find(", ", start)) {
        keep(text.substr(start, at - start));
        start = at + 2;
    }
    keep(text.substr(start));
    return out;
}

std::optional<BungeeResponse> parse_bungee_response(std::span<const std::uint8_t> bytes) {
    std::span<const std::uint8_t> cursor = bytes;
    const std::optional<std::string> subchannel = read_utf(cursor);
    if (!subchannel) return std::nullopt;
    const std::string_view name = *subchannel;
    using R = BungeeResponse;

    if (name == "IP") {
        auto ip = read_utf(cursor);
        if (!ip) return std::nullopt;
        auto port = read_i32(cursor);
        if (!port) return std::nullopt;
        return R{R::Ip{std::move(*ip), *port}};
    }
    if (name == "PlayerCount") {
        auto server = read_utf(cursor);
        if (!server) return std::nullopt;
        auto count = read_i32(cursor);
        if (!count) return std::nullopt;
        return R{R::PlayerCount{std::move(*server), *count}};
    }
    if (name == "PlayerList") {
        auto server = read_utf(cursor);
        if (!server) return std::nullopt;
        auto list = read_utf(cursor);
        if (!list) return std::nullopt;
        return R{R::PlayerList{std::move(*server), split_comma_list(*list)}};
    }
    if (name == "GetServers") {
        auto list = read_utf(cursor);
        if (!list) return std::nullopt;
        return R{R::GetServers{split_comma_list(*list)}};
    }
    if (name == "GetServer") {
        auto server = read_utf(cursor);
        if (!server) return std::nullopt;
        return R{R::GetServer{std::move(*server)}};
    }
    if (name == "UUID") {
        auto uuid = read_utf(cursor);
        if (!uuid) return std::nullopt;
        return R{R::Uuid{std::move(*uuid)}};
    }
    if (name == "UUIDOther") {
        auto player = read_utf(cursor);
        if (!player) return std::nullopt;
        auto uuid = read_utf(cursor);
        if (!uuid) return std::nullopt;
        return R{R::UuidOther{std::move(*player), std::move(*uuid)}};
    }
    if (name == "ServerIP") {
        auto server = read_utf(cursor);
        if (!server) return std::nullopt;
        auto ip = read_utf(cursor);
        if (!ip) return std::nullopt;
        auto port = read_u16(cursor);
        if (!port) return std::nullopt;
        return R{R::ServerIp{std::move(*server), std::move(*ip), *port}};
    }
    auto length = read_u16(cursor);
    if (!length || cursor.size() < *length) return std::nullopt;
    const std::span<const std::uint8_t> data = cursor.first(*length);
    return R{R::Forwarded{*subchannel, std::vector<std::uint8_t>(data.begin(), data.end())}};
}

}  // namespace orvane::plugin
