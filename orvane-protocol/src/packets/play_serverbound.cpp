// Codec of the protocol-47 serverbound play packets.
#include "orvane/protocol/packets/play_serverbound.hpp"

#include "packets/field_io.hpp"

namespace orvane::protocol::packets::play::serverbound {

namespace {
constexpr auto kIndex = detail::index_by_id<PlayServerbound::variant>();
static_assert(detail::dispatch_agrees<PlayServerbound::variant>(kIndex, kIds));
}  // namespace

ProtocolResult<PlayServerbound> PlayServerbound::decode(std::int32_t id, PacketReader& reader) {
    return detail::decode_set<PlayServerbound>(kIndex, ConnectionState::Play, id, reader);
}

void PlayServerbound::encode(PacketWriter& writer) const {
    detail::encode_set(*this, writer);
}

}  // namespace orvane::protocol::packets::play::serverbound
