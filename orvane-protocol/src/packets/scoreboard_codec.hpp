// Codec of the tab-list, team and sidebar packets, used by the clientbound
// play dispatcher.
#pragma once

#include "orvane/protocol/packets/play_clientbound.hpp"
#include "packets/field_io.hpp"

namespace orvane::protocol::packets::play::clientbound {

void encode_body(const PlayerListItem& p, PacketWriter& w);
ProtocolResult<PlayerListItem> decode_body(detail::Tag<PlayerListItem>, PacketReader& r);
void encode_body(const Teams& p, PacketWriter& w);
ProtocolResult<Teams> decode_body(detail::Tag<Teams>, PacketReader& r);
void encode_body(const ScoreboardObjective& p, PacketWriter& w);
ProtocolResult<ScoreboardObjective> decode_body(detail::Tag<ScoreboardObjective>, PacketReader& r);
void encode_body(const UpdateScore& p, PacketWriter& w);
ProtocolResult<UpdateScore> decode_body(detail::Tag<UpdateScore>, PacketReader& r);
void encode_body(const DisplayScoreboard& p, PacketWriter& w);
ProtocolResult<DisplayScoreboard> decode_body(detail::Tag<DisplayScoreboard>, PacketReader& r);

}  // namespace orvane::protocol::packets::play::clientbound
