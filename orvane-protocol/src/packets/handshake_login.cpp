// Codec of the handshake and the protocol-47 login packets.
#include "orvane/protocol/packets/handshake.hpp"
#include "orvane/protocol/packets/login.hpp"

#include "packets/field_io.hpp"

namespace orvane::protocol::packets {

namespace handshaking {

namespace {
// Built at compile time from the alternatives of the variant, so a packet added to the variant
// needs no hand-written switch here. The static_assert stops the build when the table and
// kServerboundIds disagree.
constexpr auto kIndex = detail::index_by_id<HandshakingServerbound::variant>();
static_assert(detail::dispatch_agrees<HandshakingServerbound::variant>(kIndex, kServerboundIds));
}  // namespace

ProtocolResult<HandshakingServerbound> HandshakingServerbound::decode(std::int32_t id,
                                                                      PacketReader& reader) {
    // The id has already been taken off the wire by the caller; the reader is passed on for the
    // body. The state goes along because an id means something only within its connection state.
    return detail::decode_set<HandshakingServerbound>(kIndex, ConnectionState::Handshaking, id,
                                                      reader);
}
void HandshakingServerbound::encode(PacketWriter& writer) const {
    detail::encode_set(*this, writer);
}

}  // namespace handshaking

namespace login {

namespace {
// Each direction has its own table because packet ids are numbered separately per direction: in
// the login state 0x00 is one packet from the client and a different one from the server. Swapping
// the two tables would pick the wrong body layout.
constexpr auto kServerboundIndex = detail::index_by_id<LoginServerbound::variant>();
constexpr auto kClientboundIndex = detail::index_by_id<LoginClientbound::variant>();
static_assert(detail::dispatch_agrees<LoginServerbound::variant>(kServerboundIndex,
                                                                 kServerboundIds));
static_assert(detail::dispatch_agrees<LoginClientbound::variant>(kClientboundIndex,
                                                                 kClientboundIds));
}  // namespace

ProtocolResult<LoginServerbound> LoginServerbound::decode(std::int32_t id, PacketReader& reader) {
    return detail::decode_set<LoginServerbound>(kServerboundIndex, ConnectionState::Login, id,
                                                reader);
}
void LoginServerbound::encode(PacketWriter& writer) const {
    detail::encode_set(*this, writer);
}

ProtocolResult<LoginClientbound> LoginClientbound::decode(std::int32_t id, PacketReader& reader) {
    return detail::decode_set<LoginClientbound>(kClientboundIndex, ConnectionState::Login, id,
                                                reader);
}
void LoginClientbound::encode(PacketWriter& writer) const {
    detail::encode_set(*this, writer);
}

}  // namespace login

}  // namespace orvane::protocol::packets
