// The protocol-47 login packets the server sends: LoginClientbound.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "orvane/common/uuid.hpp"
#include "orvane/protocol/error.hpp"
#include "orvane/protocol/packets/ids.hpp"
#include "orvane/types/chat.hpp"

namespace orvane::protocol {
// Describes the four login packets as plain structs, each with its id and one fields template that
// hands its members to an Io object in wire order. LoginClientbound holds one of them at a time,
// and its packet id is looked up by the position of the held type.
class PacketReader;
class PacketWriter;
}  // namespace orvane::protocol

namespace orvane::protocol::packets::login {

struct Disconnect {
    static constexpr std::int32_t kId = 0x00;
    types::ChatComponent reason;

    // Self is deduced, so this one body accepts a const packet as well as one whose members the Io
    // object may fill in.
    template <class Self, class Io>
    static void fields(Self& p, Io& io) {
        io.chat(p.reason);
    }
    friend bool operator==(const Disconnect&, const Disconnect&) = default;
};

struct EncryptionRequest {
    static constexpr std::int32_t kId = 0x01;
    std::string server_id;
    std::vector<std::uint8_t> public_key;  // RSA public key, DER
    std::vector<std::uint8_t> verify_token;

    template <class Self, class Io>
    static void fields(Self& p, Io& io) {
        io.string(p.server_id, 20);
        // Both arrays have the same type, so swapping these two calls would still compile but
        // change the layout on the wire.
        io.byte_array(p.public_key);
        io.byte_array(p.verify_token);
    }
    friend bool operator==(const EncryptionRequest&, const EncryptionRequest&) = default;
};

struct LoginSuccess {
    static constexpr std::int32_t kId = 0x02;
    common::Uuid uuid;  // written as the 36-character hyphenated text
    std::string username;

    template <class Self, class Io>
    static void fields(Self& p, Io& io) {
        io.uuid_text(p.uuid);
        io.string(p.username, 32767);
    }
    friend bool operator==(const LoginSuccess&, const LoginSuccess&) = default;
};

struct SetCompression {
    static constexpr std::int32_t kId = 0x03;
    std::int32_t threshold = 0;

    template <class Self, class Io>
    static void fields(Self& p, Io& io) {
        io.varint(p.threshold);
    }
    friend bool operator==(const SetCompression&, const SetCompression&) = default;
};

struct LoginClientbound
    : std::variant<Disconnect, EncryptionRequest, LoginSuccess, SetCompression> {
    using variant::variant;

    static ProtocolResult<LoginClientbound> decode(std::int32_t id, PacketReader& reader);
    void encode(PacketWriter& writer) const;
    std::int32_t packet_id() const;
};

// Stops the build if two of these types claim one id or an id falls outside 0 to 255.
static_assert(ids_well_formed<LoginClientbound::variant>());
inline constexpr auto kClientboundIds = id_table<LoginClientbound::variant>();

inline std::int32_t LoginClientbound::packet_id() const {
    // With a LoginSuccess held, index() is 2 and the table gives 0x02. The table follows the
    // variant's order, so reordering the types changes no id.
    return kClientboundIds[index()];
}

}  // namespace orvane::protocol::packets::login

namespace orvane::protocol::packets {
using login::LoginClientbound;
}  // namespace orvane::protocol::packets
