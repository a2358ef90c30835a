// Client packets to their protocol-47 form: the native path, the dispatch of
// newer clients by serverbound slot, and the bookkeeping of duplicate clicks,
// teleports, pings and the sneak state.
#include <cmath>

#include "orvane/protocol/multiversion/packet_ids.hpp"
#include "orvane/protocol/multiversion/translator.hpp"
#include "orvane/types/generated/protocol_versions.hpp"
#include "serverbound_detail.hpp"

namespace orvane::protocol::multiversion {

using namespace types::versions;

namespace sbp = packets::play::serverbound;
using detail::Decoded;

namespace {

// A success that carries no packet: the client's packet was understood but has no native form.
// Callers must keep it apart from a failure, which reports a malformed payload.
Decoded nothing() {
    return std::optional<packets::PlayServerbound>();
}
Decoded give(packets::PlayServerbound p) {
    return std::optional<packets::PlayServerbound>(std::move(p));
}

// Cursor component of a float: c × 16 rounded, clamped to 0..16; 255 when out of range.
std::uint8_t cursor_byte(float c) {
    // The finite check has to come first, since converting NaN to an integer is undefined. The
    // slack of 0.01 absorbs float error at the block's edges: 0.5 gives 8, 1.01 gives 16.16 and
    // rounds to 16, and 1.2 gives 255.
    if (!std::isfinite(c) || c < -0.01F || c > 1.01F) return 255;
    const double v = std::round(static_cast<double>(c) * 16.0);
    return static_cast<std::uint8_t>(std::clamp(v, 0.0, 16.0));
}

// Turns a packet id of the client's version into the version-independent slot that the switch
// works on. Negative row entries can't match, not even for a negative id, and the first match
// wins. row.size(), one past the last index, means not found.
std::size_t find_slot(ServerboundRow row, std::int32_t id) {
    for (std::size_t i = 0; i < row.size(); ++i)
        if (row[i] >= 0 && row[i] == id) return i;
    return row.size();
}

}  // namespace

ProtocolResult<std::optional<packets::PlayServerbound>> VersionTranslator::decode_play_serverbound(
    std::int32_t packet_id, ByteView payload) {
    return decode_play_serverbound_at(packet_id, payload, Clock::now());
}

// Works in three steps: native clients leave at once, other ids are mapped to a slot, and the
// click memories are pruned before the slot's case decodes the payload. The caller's `now` is the
// single instant used for all time bookkeeping of the packet. The detail helpers receive the
// translator itself because they read and change its state.
ProtocolResult<std::optional<packets::PlayServerbound>>
VersionTranslator::decode_play_serverbound_at(std::int32_t packet_id, ByteView payload,
                                              Clock::time_point now) {
    if (protocol_ == kNativeProtocol) return detail::decode_native(*this, packet_id, payload, now);

    const auto row = serverbound_row();
    const std::size_t slot = find_slot(row, packet_id);
    // Both memories link packets that belong to one click, so an unrelated packet in between must
    // end the link. BlockPlacement, ArmSwing, UseItem keeps last_block_placement; BlockPlacement,
    // HeldItemChange, UseItem loses it. Answers to pings are exempt because they can arrive
    // between any two packets. An unknown id counts as unrelated and clears both.
    if (slot != sb::ConfirmTransaction && slot != sb::Pong) {
        if (slot != sb::UseItem && slot != sb::BlockPlacement && slot != sb::ArmSwing &&
            slot != sb::ArmSwingEvent)
            last_block_placement.reset();
        if (slot != sb::UseEntity && slot != sb::ArmSwing && slot != sb::ArmSwingEvent)
            pending_interact_at.reset();
    }
    PacketReader r(payload);
    const std::int32_t p = protocol_;
    switch (slot) {
        case sb::TeleportConfirm:
            return detail::decode_teleport_confirm(*this, r);
        case sb::KeepAlive: {
            // Older clients send the id as a VarInt, later ones as 64 bits. The native id has 32
            // bits, so only the low half survives: 4294967301 becomes 5. Ids that must be
            // recognised on return therefore have to fit 32 bits.
            if (p < v1_12_2) {
                auto id = r.read_varint();
                if (!id) return fail(id.error());
                return give(sbp::KeepAlive{*id});
            }
            auto id = r.read_i64();
            if (!id) return fail(id.error());
            return give(sbp::KeepAlive{static_cast<std::int32_t>(*id)});
        }
        case sb::ChatMessage: {
            auto text = r.read_string_bounded(256);
            if (!text) return fail(text.error());
            // The fields after the text depend on the version and have no native place. They are
            // still parsed, so a malformed tail fails the packet before the text is handed on.
            if (auto t = detail::consume_chat_message_trailing(r, p); !t) return fail(t.error());
            return give(sbp::ChatMessage{std::move(*text)});
        }
        case sb::ChatCommand:
        case sb::SignedChatCommand: {
            auto text = r.read_string_bounded(32767);
            if (!text) return fail(text.error());
            // Both command slots begin with the same text and differ only in what follows it, so
            // just the tail is chosen by slot.
            auto tail = slot == sb::ChatCommand
                            ? detail::consume_chat_command_trailing(r, p)
                            : detail::consume_chat_command_signed_trailing(r, p);
            if (!tail) return fail(tail.error());
            // Native commands are chat messages that start with a slash. "help" becomes "/help", a
            // text that already has the slash stays as it is, and an empty one becomes "/".
            if (!text->starts_with('/')) text->insert(text->begin(), '/');
            return give(sbp::ChatMessage{std::move(*text)});
        }
        // These have no native counterpart, so their payload is not even read. They still went
        // through the pruning of the click memories above.
        case sb::MessageAcknowledgement:
        case sb::PlayerSession:
        case sb::ChunkBatchReceived:
        case sb::PlayerLoaded:
            return nothing();
        case sb::UseEntity:
            return detail::decode_use_entity(*this, r, now);
        // A packet of its own for attacks, holding just the target. It skips decode_use_entity,
        // and the pruning above has already dropped a pending interact-at, because this slot is
        // not UseEntity.
        case sb::Attack: {
            auto target = r.read_varint();
            if (!target) return fail(target.error());
            return give(sbp::UseEntity{*target, sbp::use_entity::Attack{}});
        }
        case sb::ArmSwingEvent:
            return give(sbp::Animation{});
        case sb::PlayerOnGround: {
            auto g = detail::read_move_flags(r, p);
            if (!g) return fail(g.error());
            return give(sbp::PlayerOnGround{*g});
        }
        case sb::PlayerPosition: {
            sbp::PlayerPosition m;
            // Declarators of one declaration are evaluated from left to right, so the reads follow
            // the wire order x, y, z. Their results are checked together, and a failure of any of
            // them is reported as the same UnexpectedEof.
            auto x = r.read_f64(), y = r.read_f64(), z = r.read_f64();
            if (!x || !y || !z) return fail(ProtocolError::UnexpectedEof{});
            auto g = detail::read_move_flags(r, p);
            if (!g) return fail(g.error());
            m.x = *x, m.y = *y, m.z = *z, m.on_ground = *g;
            return give(m);
        }
        case sb::PlayerLook: {
            sbp::PlayerLook m;
            auto yaw = r.read_f32(), pitch = r.read_f32();
            if (!yaw || !pitch) return fail(ProtocolError::UnexpectedEof{});
            auto g = detail::read_move_flags(r, p);
            if (!g) return fail(g.error());
            m.yaw = *yaw, m.pitch = *pitch, m.on_ground = *g;
            return give(m);
        }
        case sb::PlayerPositionAndLook: {
            sbp::PlayerPositionAndLook m;
            auto x = r.read_f64(), y = r.read_f64(), z = r.read_f64();
            auto yaw = r.read_f32(), pitch = r.read_f32();
            if (!x || !y || !z || !yaw || !pitch) return fail(ProtocolError::UnexpectedEof{});
            auto g = detail::read_move_flags(r, p);
            if (!g) return fail(g.error());
            m.x = *x, m.y = *y, m.z = *z, m.yaw = *yaw, m.pitch = *pitch, m.on_ground = *g;
            return give(m);
        }
        case sb::PlayerDigging:
            return detail::decode_digging(*this, r);
        case sb::BlockPlacement: {
            // Set before the first read, so it also holds for an off-hand click and for a packet
            // that fails further down.
            right_clicked = true;
            sbp::PlayerBlockPlacement out;
            std::int32_t hand = 0, face = 0;
            std::optional<std::int32_t> sequence;
            // Up to 1.13 the order is position, face, hand, cursor; from 1.14 the hand comes first
            // and flags follow the cursor. The reads must keep this order, as nothing in the
            // payload marks where a field starts.
            if (p < v1_14) {
                auto pos = read_versioned_position(r, p);
                if (!pos) return fail(pos.error());
                out.position = *pos;
                auto f = r.read_varint();
                if (!f) return fail(f.error());
                face = *f;
                auto h = r.read_varint();
                if (!h) return fail(h.error());
                hand = *h;
                // Before 1.11 the cursor already travels as bytes and is passed on unchanged. From
                // 1.11 it is a float per axis and goes through cursor_byte.
                if (p < v1_11) {
                    auto cx = r.read_u8(), cy = r.read_u8(), cz = r.read_u8();
                    if (!cx || !cy || !cz) return fail(ProtocolError::UnexpectedEof{});
                    out.cursor_x = *cx, out.cursor_y = *cy, out.cursor_z = *cz;
                } else {
                    auto cx = r.read_f32(), cy = r.read_f32(), cz = r.read_f32();
                    if (!cx || !cy || !cz) return fail(ProtocolError::UnexpectedEof{});
                    out.cursor_x = cursor_byte(*cx), out.cursor_y = cursor_byte(*cy),
                    out.cursor_z = cursor_byte(*cz);
                }
            } else {
                auto h = r.read_varint();
                if (!h) return fail(h.error());
                hand = *h;
                auto pos = read_versioned_position(r, p);
                if (!pos) return fail(pos.error());
                out.position = *pos;
                auto f = r.read_varint();
                if (!f) return fail(f.error());
                face = *f;
                auto cx = r.read_f32(), cy = r.read_f32(), cz = r.read_f32();
                if (!cx || !cy || !cz) return fail(ProtocolError::UnexpectedEof{});
                out.cursor_x = cursor_byte(*cx), out.cursor_y = cursor_byte(*cy),
                out.cursor_z = cursor_byte(*cz);
                // This flag and the border flag have no native field. They are read only to bring
                // the reader to the sequence number behind them.
                if (auto inside = r.read_bool(); !inside) return fail(inside.error());
                if (p >= v1_21_2)
                    if (auto border = r.read_bool(); !border) return fail(border.error());
                if (p >= v1_19) {
                    auto seq = r.read_varint();
                    if (!seq) return fail(seq.error());
                    sequence = *seq;
                    // Stored before the hand is looked at, so an off-hand placement, which yields
                    // no native packet, still leaves its number to be acknowledged. A later
                    // placement overwrites it.
                    pending_block_ack = *seq;
                }
            }
            // A negative face would read as the native use-item face.
            if (face > 5 || face < 0)
                return fail(ProtocolError::InvalidEnumValue{"PlayerBlockPlacement.face", face});
            // The native packet knows one hand. Returning here also leaves last_block_placement as
            // it was, so an off-hand packet right after a main-hand one does not replace the main
            // hand's record.
            if (hand != 0) return nothing();
            // The flag tells a real sequence number 0 from a version that sends none, since
            // value_or gives 0 for both.
            last_block_placement = BlockPlacement{sequence.has_value(), sequence.value_or(0), now};
            out.face = static_cast<std::int8_t>(face);
            return give(out);
        }
        case sb::UseItem:
            return detail::decode_use_item(*this, r, now);
        case sb::HeldItemChange: {
            auto s = r.read_i16();
            if (!s) return fail(s.error());
            return give(sbp::HeldItemChange{*s});
        }
        case sb::ArmSwing: {
            // A swing without a payload names no hand and counts as the main hand. With a hand
            // given, only 0 is passed on, so off-hand swings never reach the native side.
            if (r.empty()) return give(sbp::Animation{});
            auto hand = r.read_varint();
            if (!hand) return fail(hand.error());
            if (*hand != 0) return nothing();
            return give(sbp::Animation{});
        }
        case sb::EntityAction:
            return detail::decode_entity_action(*this, r);
        case sb::SteerVehicle:
            return detail::decode_steer_vehicle(*this, r);
        case sb::CloseWindow:
            return detail::decode_close_window(*this, r);
        case sb::ClickWindow:
            return detail::decode_click_window(*this, r);
        case sb::ConfirmTransaction: {
            auto window = r.read_u8();
            if (!window) return fail(window.error());
            auto action = r.read_i16();
            if (!action) return fail(action.error());
            if (auto accepted = r.read_bool(); !accepted) return fail(accepted.error());
            // Leftover bytes are refused rather than ignored, so a payload of another layout is
            // not taken for an answer.
            if (!r.empty())
                return fail(ProtocolError::InvalidFrame{fmt::format(
                    "trailing {} bytes in ConfirmTransaction for {}", r.remaining(), version())});
            // Only answers for window 0 with an action from -32000 to -1 go on. Window 0 with
            // action -5 passes; window 3 with action -5, or window 0 with action 12, is dropped
            // without an error. The accepted flag has to be present, but its value plays no part.
            if (*window == 0 && *action >= -32000 && *action <= -1)
                return give(sbp::ConfirmTransaction{*action});
            return nothing();
        }
        case sb::CreativeInventoryAction:
            return detail::decode_creative_action(*this, r);
        case sb::PlayerAbilities: {
            auto flags = r.read_u8();
            if (!flags) return fail(flags.error());
            float fly = 0.05F, walk = 0.1F;
            // Before 1.16 two speeds may follow the flags. The test for 8 bytes covers both
            // floats, which is why they are dereferenced without a check of their own. Otherwise
            // the default speeds above stand in. The flags work bit by bit: 6 means flying and
            // allowed to fly.
            if (p < v1_16 && r.remaining() >= 8) {
                fly = *r.read_f32();
                walk = *r.read_f32();
            }
            sbp::PlayerAbilities out;
            out.invulnerable = (*flags & 1) != 0;
            out.flying = (*flags & 2) != 0;
            out.allow_flying = (*flags & 4) != 0;
            out.creative_mode = (*flags & 8) != 0;
            out.flying_speed = fly;
            out.walking_speed = walk;
            return give(out);
        }
        case sb::TabComplete: {
            // Before 1.13 the request carries a flag, read and discarded, and an optional block
            // position. Later versions send a transaction id and the text instead.
            if (p < v1_13) {
                auto text = r.read_string_bounded(32767);
                if (!text) return fail(text.error());
                if (auto b = r.read_bool(); !b) return fail(b.error());
                auto has = r.read_bool();
                if (!has) return fail(has.error());
                sbp::TabComplete out{std::move(*text), std::nullopt};
                if (*has) {
                    auto pos = read_versioned_position(r, p);
                    if (!pos) return fail(pos.error());
                    out.looked_at_block = *pos;
                }
                return give(std::move(out));
            }
            auto id = r.read_varint();
            if (!id) return fail(id.error());
            auto text = r.read_string_bounded(32767);
            if (!text) return fail(text.error());
            // The native request has no field for the id, so the id and the span of the text being
            // completed are kept on the translator. Both are set only after every read succeeded,
            // and a newer request replaces them. The span must be computed before the text is
            // moved away in the return.
            tab_complete_transaction_id = *id;
            tab_complete_span = compute_tab_complete_span(*text);
            return give(sbp::TabComplete{std::move(*text), std::nullopt});
        }
        case sb::ClientSettings:
            return detail::decode_client_settings(*this, r);
        case sb::ClientStatus: {
            auto action = r.read_varint();
            if (!action) return fail(action.error());
            // An action outside 0..2 is dropped, not refused. The test also ensures that the cast
            // below yields one of the native values.
            if (*action > 2 || *action < 0) return nothing();
            return give(sbp::ClientStatus{static_cast<sbp::ClientStatusAction>(*action)});
        }
        case sb::PluginMessage: {
            auto channel = r.read_string_bounded(256);
            if (!channel) return fail(channel.error());
            // Checked before the remaining bytes are copied, so an oversized message costs no
            // allocation. 32767 bytes pass, 32768 fail.
            if (r.remaining() >= 32768)
                return fail(ProtocolError::PacketTooLarge{r.remaining(), 32767});
            return give(
                sbp::PluginMessage{translate_channel_inbound(*channel), r.read_remaining_vec()});
        }
        case sb::Spectate: {
            auto u = r.read_uuid();
            if (!u) return fail(u.error());
            return give(sbp::Spectate{*u});
        }
        case sb::ResourcePackStatus:
            return detail::decode_resource_pack(*this, r);
        case sb::ClientTickEnd:
            last_block_placement.reset();
            pending_interact_at.reset();
            return nothing();
        case sb::PingRequest: {
            auto payload64 = r.read_i64();
            if (!payload64) return fail(payload64.error());
            // The payloads wait here in order of arrival until take_pending_pong_payload fetches
            // them. When nobody does, the oldest is dropped beyond kQueueLimit, so a client can't
            // make the queue grow without bound.
            pending_pongs.push_back(*payload64);
            if (pending_pongs.size() > kQueueLimit) pending_pongs.pop_front();
            return nothing();
        }
        case sb::Pong: {
            // Exactly four bytes are accepted. Both tests together are what allows the read below
            // to be dereferenced unchecked.
            if (r.remaining() < 4) return fail(ProtocolError::UnexpectedEof{});
            if (r.remaining() > 4)
                return fail(ProtocolError::InvalidFrame{
                    fmt::format("trailing {} bytes in Pong for {}", r.remaining() - 4, version())});
            const std::int32_t id = *r.read_i32();
            // Only the ids of transaction pings fit the native action number.
            if (id < -32768 || id > 32767) return nothing();
            return give(sbp::ConfirmTransaction{static_cast<std::int16_t>(id)});
        }
        // Unknown ids, and slots without a case here, are ignored instead of failing the
        // connection's decoding.
        default:
            return nothing();
    }
}

}  // namespace orvane::protocol::multiversion
