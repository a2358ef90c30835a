// Serverbound, handshake and login cases: the parameters minecraft-protocol
// serialises, the value the C++ codec must read from those bytes, and the
// golden bytes (id VarInt + payload).
#pragma once

#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "orvane/protocol/packets/handshake.hpp"
#include "orvane/protocol/packets/login.hpp"
#include "orvane/protocol/packets/play_clientbound.hpp"
#include "orvane/protocol/packets/play_serverbound.hpp"

namespace orvane::protocol::packets::testing {

// One packet of any set that a client sends, or a login packet a server sends.
using AnyPacket =
    std::variant<HandshakingServerbound, LoginServerbound, LoginClientbound, PlayServerbound>;

struct PeerCase {
    std::string label;
    std::string state;      // handshaking, login or play
    std::string direction;  // toServer or toClient
    std::string peer_name;
    nlohmann::json params;
    AnyPacket packet;
    std::string golden;
};

std::vector<PeerCase> peer_cases();

}  // namespace orvane::protocol::packets::testing
