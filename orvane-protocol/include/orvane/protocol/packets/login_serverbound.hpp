// The protocol-47 login packets a client sends: LoginServerbound.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "orvane/protocol/error.hpp"
#include "orvane/protocol/packets/ids.hpp"

namespace orvane::protocol {
// Describes the two login packets a client sends, each listing its members once in wire order for
// whichever Io object is passed. LoginServerbound holds one of them and finds its id through a
// table built from the types.
class PacketReader;
class PacketWriter;
}  // namespace orvane::protocol

namespace orvane::protocol::packets::login {

struct LoginStart {
    static constexpr std::int32_t kId = 0x00;
    std::string name;

    template <class Self, class Io>
    static void fields(Self& p, Io& io) {
        // The limit passed here is 16, while LoginSuccess passes 32767 for its username.
        io.string(p.name, 16);
    }
    friend bool operator==(const LoginStart&, const LoginStart&) = default;
};

struct EncryptionResponse {
    static constexpr std::int32_t kId = 0x01;
    std::vector<std::uint8_t> shared_secret;
    std::vector<std::uint8_t> verify_token;

    template <class Self, class Io>
    static void fields(Self& p, Io& io) {
        io.byte_array(p.shared_secret);
        io.byte_array(p.verify_token);
    }
    friend bool operator==(const EncryptionResponse&, const EncryptionResponse&) = default;
};

// Ids are unique only within one direction: 0x00 is LoginStart here but Disconnect in
// LoginClientbound.
struct LoginServerbound : std::variant<LoginStart, EncryptionResponse> {
    using variant::variant;

    static ProtocolResult<LoginServerbound> decode(std::int32_t id, PacketReader& reader);
    void encode(PacketWriter& writer) const;
    std::int32_t packet_id() const;
};

static_assert(ids_well_formed<LoginServerbound::variant>());
// Shares its namespace with the clientbound table, and login.hpp includes both, so the two names
// must differ.
inline constexpr auto kServerboundIds = id_table<LoginServerbound::variant>();

inline std::int32_t LoginServerbound::packet_id() const {
    return kServerboundIds[index()];
}

}  // namespace orvane::protocol::packets::login

namespace orvane::protocol::packets {
using login::LoginServerbound;
}  // namespace orvane::protocol::packets
