// Protocol-47 encoding of the connection's outgoing packets.
#include "orvane/server/network/translator.hpp"

#include "orvane/protocol/writer.hpp"

namespace orvane::server::network {

protocol::RawPacket VersionTranslator::encode_login_disconnect(
    const types::ChatComponent& reason) const {
    protocol::PacketWriter w;
    w.write_string(reason.to_json_string_for_protocol(protocol_));
    return protocol::RawPacket{0x00, std::move(w).take()};
}

protocol::ProtocolResult<std::vector<protocol::RawPacket>>
VersionTranslator::encode_play_clientbound(const protocol::packets::PlayClientbound& packet) const {
    std::vector<protocol::RawPacket> out;
    using namespace protocol::packets::play::clientbound;
    // Packets a 1.8.9 client does not know go nowhere.
    const bool unknown_to_47 = std::holds_alternative<BlockChangedAck>(packet) ||
                               std::holds_alternative<SetChunkCacheCenter>(packet) ||
                               std::holds_alternative<SetChunkCacheRadius>(packet) ||
                               std::holds_alternative<ChunkBatchStart>(packet) ||
                               std::holds_alternative<ChunkBatchFinished>(packet) ||
                               std::holds_alternative<PongResponse>(packet) ||
                               std::holds_alternative<UpdateTags>(packet);
    if (unknown_to_47) return out;
    out.push_back(protocol::RawPacket{packet.packet_id(), protocol::encode_payload(packet)});
    return out;
}

}  // namespace orvane::server::network
