// Helpers of the translator's unit tests.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "orvane/protocol/multiversion/packet_ids.hpp"
#include "orvane/protocol/multiversion/translator.hpp"

namespace orvane::protocol::multiversion::testing {

namespace cbp = packets::play::clientbound;
namespace sbp = packets::play::serverbound;

inline std::string hex(ByteView bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}
inline std::string hex(const Bytes& b) {
    return hex(ByteView(b));
}

inline Bytes unhex(std::string_view h) {
    auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    Bytes out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(nibble(h[i]) << 4 | nibble(h[i + 1])));
    return out;
}

template <std::size_t N>
std::string hex_of(const std::array<std::uint8_t, N>& a) {
    return hex(ByteView(a.data(), a.size()));
}
// Thirty-two bytes from hex: a key or digest.
inline std::array<std::uint8_t, 32> b32(std::string_view h) {
    const Bytes b = unhex(h);
    std::array<std::uint8_t, 32> out{};
    std::copy_n(b.begin(), std::min(b.size(), out.size()), out.begin());
    return out;
}

// Translates one packet on a translator of its own.
inline PacketList translate(std::int32_t protocol, const packets::PlayClientbound& p) {
    auto t = VersionTranslator::with_legacy_pvp(protocol, false);
    auto out = t.encode_play_clientbound(p);
    EXPECT_TRUE(out.has_value());
    return out ? std::move(*out) : PacketList{};
}

inline std::int32_t slot_id(std::int32_t protocol, cb::Slot slot) {
    return ProtocolVersion::clientbound_ids(protocol)[slot];
}
inline std::int32_t slot_id(std::int32_t protocol, sb::Slot slot) {
    return ProtocolVersion::serverbound_ids(protocol)[slot];
}

// The one packet of a list: its payload as hex, after checking its slot.
inline std::string only(const PacketList& list, std::int32_t protocol, cb::Slot slot) {
    EXPECT_EQ(list.size(), 1u);
    if (list.size() != 1) return {};
    EXPECT_EQ(list[0].id, slot_id(protocol, slot));
    return hex(list[0].payload);
}

}  // namespace orvane::protocol::multiversion::testing
