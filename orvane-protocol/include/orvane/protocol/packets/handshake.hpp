// The handshake: the first packet of every connection, naming the client's
// protocol version and the state it wants next.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "orvane/protocol/error.hpp"
#include "orvane/protocol/packets/ids.hpp"

namespace orvane::protocol {
class PacketReader;
class PacketWriter;
}  // namespace orvane::protocol

namespace orvane::protocol::packets::handshaking {

enum class NextState : std::uint8_t { Status = 1, Login = 2, Transfer = 3 };

struct Handshake {
    static constexpr std::int32_t kId = 0x00;
    std::int32_t protocol_version = 0;
    // Behind a BungeeCord proxy this carries the forwarded identity.
    std::string server_address;
    std::uint16_t server_port = 0;
    NextState next_state = NextState::Status;

    template <class Self, class Io>
    static void fields(Self& p, Io& io) {
        io.varint(p.protocol_version);
        io.string(p.server_address, 32767);
        io.u16(p.server_port);
        io.enum_varint(p.next_state, 1, 3, "NextState");
    }
    friend bool operator==(const Handshake&, const Handshake&) = default;
};

struct HandshakingServerbound : std::variant<Handshake> {
    using variant::variant;

    static ProtocolResult<HandshakingServerbound> decode(std::int32_t id, PacketReader& reader);
    void encode(PacketWriter& writer) const;
    std::int32_t packet_id() const;
};

static_assert(ids_well_formed<HandshakingServerbound::variant>());
inline constexpr auto kServerboundIds = id_table<HandshakingServerbound::variant>();

inline std::int32_t HandshakingServerbound::packet_id() const {
    return kServerboundIds[index()];
}

}  // namespace orvane::protocol::packets::handshaking

namespace orvane::protocol::packets {
using handshaking::HandshakingServerbound;
}  // namespace orvane::protocol::packets
