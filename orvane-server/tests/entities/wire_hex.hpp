// Hex text of a play packet as a client reads it: the id VarInt, then the payload.
#pragma once

#include <string>

#include "orvane/protocol/packets/play_clientbound.hpp"
#include "orvane/protocol/writer.hpp"

namespace orvane::server::entities::testing {

inline std::string hex_with_id(const protocol::packets::PlayClientbound& packet) {
    protocol::PacketWriter w;
    w.write_varint(packet.packet_id());
    packet.encode(w);
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (auto b : w.bytes()) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

}  // namespace orvane::server::entities::testing
