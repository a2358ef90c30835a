// One case per clientbound play variant of protocol 47: the value, the name
// minecraft-protocol gives the packet, the fields it must read, and the
// golden bytes (id VarInt + payload) the encoder writes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "orvane/protocol/packets/play_clientbound.hpp"

namespace orvane::protocol::packets::testing {

namespace cb = play::clientbound;

struct ClientCase {
    std::string label;
    PlayClientbound packet;
    std::string peer_name;
    nlohmann::json expect;
    std::string golden;
    // What decoding the golden bytes gives when it is not `packet` itself.
    std::optional<PlayClientbound> decoded{};
};

inline common::Uuid test_uuid(std::string_view text = "12345678-9abc-def0-1234-56789abcdef0") {
    return *common::Uuid::parse(text);
}

inline types::ItemStack stone(std::int8_t count = 5) {
    return types::ItemStack{1, count, 0, std::nullopt};
}

// A named root compound with the empty name holding one Byte "a" = 5.
inline std::vector<std::uint8_t> small_nbt() {
    return {0x0A, 0x00, 0x00, 0x01, 0x00, 0x01, 0x61, 0x05, 0x00};
}

std::vector<ClientCase> clientbound_cases();

}  // namespace orvane::protocol::packets::testing
