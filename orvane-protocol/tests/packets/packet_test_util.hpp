// Helpers of the packet tests: hex text, framing a payload with its id, and
// running the minecraft-protocol cross-check script.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "orvane/protocol/reader.hpp"
#include "orvane/protocol/writer.hpp"
#include "orvane/testkit/peers.hpp"

namespace orvane::protocol::packets::testing {

// Converts between bytes and hex text, encodes and decodes packets with or without their id, and
// passes JSON requests to a Node script. with_id and decode_with_id handle the full form, id
// VarInt first, while payload and decode_payload leave the id to the caller.
inline std::string to_hex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

inline std::vector<std::uint8_t> from_hex(std::string_view hex) {
    // Setting bit 0x20 turns an upper-case letter into lower case, so 'A' and 'a' both give 10.
    // The input must be hex digits, since nothing else is checked.
    auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    std::vector<std::uint8_t> out;
    // Comparing i + 1 with the size keeps an empty text from wrapping below zero, and a last
    // unpaired digit is ignored.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
    return out;
}

// The packet id VarInt followed by the payload.
template <class P>
std::vector<std::uint8_t> with_id(const P& packet) {
    PacketWriter w;
    w.write_varint(packet.packet_id());
    packet.encode(w);
    return std::move(w).take();
}

template <class P>
std::vector<std::uint8_t> payload(const P& packet) {
    // No id is written here, unlike with_id, so the result fits decode_payload.
    PacketWriter w;
    packet.encode(w);
    return std::move(w).take();
}

// Splits "id VarInt + payload" bytes and decodes them with P.
template <class P>
ProtocolResult<P> decode_with_id(const std::vector<std::uint8_t>& bytes) {
    PacketReader r(bytes);
    auto id = r.read_varint();
    if (!id) return std::unexpected(id.error());
    // What remains after the id becomes the body, so P::decode sees the same bytes as in
    // decode_payload.
    auto body = r.as_slice();
    PacketReader br(body);
    return P::decode(*id, br);
}

template <class P>
ProtocolResult<P> decode_payload(std::int32_t id, const std::vector<std::uint8_t>& body) {
    PacketReader r(body);
    return P::decode(id, r);
}

// Runs packets-check.js in `mode` over the requests; one parsed answer each.
inline std::vector<nlohmann::json> run_peer(const char* mode,
                                            const std::vector<nlohmann::json>& requests) {
    std::string input;
    // dump() without indentation escapes line breaks inside strings, so each request stays on one
    // line.
    for (const auto& r : requests) input += r.dump() + "\n";
    auto result = testkit::run_node("packets-check.js", {mode}, input);
    // EXPECT is used because a fatal ASSERT cannot stand in a function that returns a value;
    // parsing therefore goes on after a failure.
    EXPECT_EQ(result.exit_code, 0) << result.err;
    std::vector<nlohmann::json> out;
    std::size_t start = 0;
    while (start < result.out.size()) {
        auto end = result.out.find('\n', start);
        // The last answer may lack a line break, in which case it runs to the end of the output.
        if (end == std::string::npos) end = result.out.size();
        // Blank lines are skipped, as parsing an empty text would throw.
        if (end > start)
            out.push_back(nlohmann::json::parse(result.out.substr(start, end - start)));
        start = end + 1;
    }
    EXPECT_EQ(out.size(), requests.size()) << result.err;
    return out;
}

}  // namespace orvane::protocol::packets::testing
