// The clientbound frame: the native path of protocol-47 clients, the dispatch
// of every other client to its arm, and the arms that only re-pack fields.
#include <cmath>
#include <limits>

#include "clientbound_detail.hpp"
#include "orvane/protocol/multiversion/tags.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion {

using namespace types::versions;

using namespace detail;

namespace {

// Joins the call operators of the lambdas into one overload set for std::visit. A lambda naming
// the packet type wins over the generic const auto& one, which so takes just the remaining
// packets.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

// The lowest int64 has no positive counterpart and negating it would overflow, so it maps to the
// highest value.
std::int64_t saturating_abs(std::int64_t v) {
    if (v == std::numeric_limits<std::int64_t>::min())
        return std::numeric_limits<std::int64_t>::max();
    return v < 0 ? -v : v;
}

std::string_view dimension_key(std::int8_t dimension) {
    if (dimension == -1) return "minecraft:the_nether";
    if (dimension == 1) return "minecraft:the_end";
    return "minecraft:overworld";
}

void simple(Out& o, const cbp::KeepAlive& p) {
    auto w = Out::writer(9);
    if (o.protocol < v1_12_2)
        w.write_varint(p.id);
    else
        w.write_i64(p.id);
    o.push(cb::KeepAlive, std::move(w));
}

void simple(Out& o, const cbp::TimeUpdate& p) {
    auto w = Out::writer(32);
    w.write_i64(p.world_age);
    // A negative time_of_day tells older clients that the daylight cycle stands still, so here the
    // sign goes out as part of the number.
    if (o.protocol < v1_21_2) {
        w.write_i64(p.time_of_day);
    } else if (o.protocol < v26_1) {
        // Splits the sign off: -6000 goes out as 6000 and false, 6000 as 6000 and true.
        w.write_i64(saturating_abs(p.time_of_day));
        w.write_bool(p.time_of_day >= 0);
    } else {
        w.write_varint(1);
        w.write_varint(0);
        w.write_varlong(saturating_abs(p.time_of_day));
        w.write_f32(0.0F);
        // The same split with the sign as a float: -6000 writes 6000 above and 0.0 here.
        w.write_f32(p.time_of_day >= 0 ? 1.0F : 0.0F);
    }
    o.push(cb::TimeUpdate, std::move(w));
}

void simple(Out& o, const cbp::SpawnPosition& p) {
    auto w = Out::writer(40);
    // The packet names no dimension, so it is taken from the translator, whose value has to be
    // current before a spawn position is translated.
    if (o.protocol >= v1_21_9) w.write_string(dimension_key(o.t.dimension));
    write_versioned_position(w, p.position, o.protocol);
    // One trailing float from 1.17 and a second from 1.21.9; both are zero because the packet has
    // nothing to fill them with.
    if (o.protocol >= v1_17) w.write_f32(0.0F);
    if (o.protocol >= v1_21_9) w.write_f32(0.0F);
    o.push(cb::SpawnPosition, std::move(w));
}

void simple(Out& o, const cbp::UpdateHealth& p) {
    auto w = Out::writer(16);
    w.write_f32(p.health);
    w.write_varint(p.food);
    w.write_f32(p.saturation);
    o.push(cb::UpdateHealth, std::move(w));
}

void simple(Out& o, const cbp::SetExperience& p) {
    auto w = Out::writer(16);
    w.write_f32(p.bar);
    w.write_varint(p.level);
    w.write_varint(p.total);
    o.push(cb::SetExperience, std::move(w));
}

void simple(Out& o, const cbp::ChangeGameState& p) {
    auto w = Out::writer(8);
    w.write_u8(p.reason);
    w.write_f32(p.value);
    o.push(cb::ChangeGameState, std::move(w));
}

void simple(Out& o, const cbp::PlayerAbilities& p) {
    auto w = Out::writer(12);
    // The flags are worth 1, 2, 4 and 8: a player who flies and may fly gets 2 + 4 = 6.
    w.write_u8(static_cast<std::uint8_t>((p.invulnerable ? 1 : 0) | (p.flying ? 2 : 0) |
                                         (p.allow_flying ? 4 : 0) | (p.creative_mode ? 8 : 0)));
    w.write_f32(p.flying_speed);
    w.write_f32(p.walking_speed);
    o.push(cb::PlayerAbilities, std::move(w));
}

void simple(Out& o, const cbp::ServerDifficulty& p) {
    auto w = Out::writer(4);
    w.write_u8(p.difficulty.to_u8());
    if (o.protocol >= v1_14) w.write_bool(false);
    o.push(cb::ServerDifficulty, std::move(w));
}

void simple(Out& o, const cbp::PlayerPosLook& p) {
    // Allocated once per packet and before the layouts split, because both carry the id. The
    // translator is given the coordinates as they stand in the packet, even when the flags mark
    // some of them as relative.
    const std::int32_t id =
        o.t.alloc_teleport_id(types::Location{p.x, p.y, p.z, p.yaw, p.pitch, false});
    auto w = Out::writer(64);
    if (o.protocol < v1_21_2) {
        w.write_f64(p.x);
        w.write_f64(p.y);
        w.write_f64(p.z);
        w.write_f32(p.yaw);
        w.write_f32(p.pitch);
        w.write_u8(p.flags);
        w.write_varint(id);
        if (o.protocol >= v1_17 && o.protocol <= v1_19_3) w.write_u8(0);
    } else {
        // From 1.21.2 the id leads, and three velocity doubles stand between position and
        // rotation.
        w.write_varint(id);
        w.write_f64(p.x);
        w.write_f64(p.y);
        w.write_f64(p.z);
        w.write_f64(0.0);
        w.write_f64(0.0);
        w.write_f64(0.0);
        w.write_f32(p.yaw);
        w.write_f32(p.pitch);
        // Bits 0 to 4 mark x, y, z, yaw and pitch as relative. The shift copies the first three to
        // bits 5 to 7, which do the same for velocity, so a relative axis keeps its motion. The
        // cast cuts off the shifted yaw and pitch: 0x09 gives 0x129, then 0x29.
        w.write_i32(static_cast<std::uint8_t>(p.flags | (p.flags << 5)));
    }
    o.push(cb::PlayerPosLook, std::move(w));
}

// Sends nothing when the client is older than `from` or has no packet in this slot.
template <class P>
void single_varint(Out& o, cb::Slot slot, std::int32_t from, std::int32_t value) {
    if (o.protocol < from || !o.has(slot)) return;
    auto w = Out::writer(5);
    w.write_varint(value);
    o.push(slot, std::move(w));
}

// Packets with a simple() overload or a small body are written here, the rest go to arm(). Only
// the three chunk arms pass on a result of their own; the other lambdas report success.
ProtocolResult<void> translate_newer(Out& o, const packets::PlayClientbound& packet) {
    return std::visit(
        Overloaded{
            [&](const cbp::KeepAlive& p) -> ProtocolResult<void> {
                return simple(o, p), ProtocolResult<void>{};
            },
            [&](const cbp::TimeUpdate& p) -> ProtocolResult<void> {
                return simple(o, p), ProtocolResult<void>{};
            },
            [&](const cbp::SpawnPosition& p) -> ProtocolResult<void> {
                return simple(o, p), ProtocolResult<void>{};
            },
            [&](const cbp::UpdateHealth& p) -> ProtocolResult<void> {
                return simple(o, p), ProtocolResult<void>{};
            },
            [&](const cbp::SetExperience& p) -> ProtocolResult<void> {
                return simple(o, p), ProtocolResult<void>{};
            },
            [&](const cbp::ChangeGameState& p) -> ProtocolResult<void> {
                return simple(o, p), ProtocolResult<void>{};
            },
            [&](const cbp::PlayerAbilities& p) -> ProtocolResult<void> {
                return simple(o, p), ProtocolResult<void>{};
            },
            [&](const cbp::ServerDifficulty& p) -> ProtocolResult<void> {
                return simple(o, p), ProtocolResult<void>{};
            },
            [&](const cbp::PlayerPosLook& p) -> ProtocolResult<void> {
                return simple(o, p), ProtocolResult<void>{};
            },
            [&](const cbp::BlockChangedAck& p) -> ProtocolResult<void> {
                single_varint<cbp::BlockChangedAck>(o, cb::BlockChangedAck, 759, p.sequence);
                return {};
            },
            [&](const cbp::SetChunkCacheCenter& p) -> ProtocolResult<void> {
                if (o.protocol < v1_14 || !o.has(cb::SetChunkCacheCenter)) return {};
                auto w = Out::writer(10);
                w.write_varint(p.chunk_x);
                w.write_varint(p.chunk_z);
                o.push(cb::SetChunkCacheCenter, std::move(w));
                return {};
            },
            [&](const cbp::SetChunkCacheRadius& p) -> ProtocolResult<void> {
                single_varint<cbp::SetChunkCacheRadius>(o, cb::SetChunkCacheRadius, 477, p.radius);
                return {};
            },
            [&](const cbp::ChunkBatchStart&) -> ProtocolResult<void> {
                if (o.protocol >= v1_20_2 && o.has(cb::ChunkBatchStart))
                    o.push(cb::ChunkBatchStart, PacketWriter{});
                return {};
            },
            [&](const cbp::ChunkBatchFinished& p) -> ProtocolResult<void> {
                single_varint<cbp::ChunkBatchFinished>(o, cb::ChunkBatchFinished, 764,
                                                       p.batch_size);
                return {};
            },
            [&](const cbp::PongResponse& p) -> ProtocolResult<void> {
                if (o.protocol < v1_20_2 || !o.has(cb::PongResponse)) return {};
                auto w = Out::writer(8);
                w.write_i64(p.payload);
                o.push(cb::PongResponse, std::move(w));
                return {};
            },
            [&](const cbp::UpdateTags&) -> ProtocolResult<void> {
                // The packet's own content is not used; the body is built from the protocol alone.
                // Outside 1.13 to 1.20, or with a negative id, nothing is sent.
                const std::int32_t id = o.id(cb::UpdateTags);
                if (o.protocol < v1_13 || o.protocol > v1_20 || id < 0) return {};
                o.list.push(id, config_phase::encode_play_update_tags(o.protocol));
                return {};
            },
            [&](const cbp::ChunkData& p) -> ProtocolResult<void> { return arm(o, p); },
            [&](const cbp::ChunkDataWithBlockEntities& p) -> ProtocolResult<void> {
                return arm(o, p);
            },
            [&](const cbp::MapChunkBulk& p) -> ProtocolResult<void> { return arm(o, p); },
            [&](const auto& p) -> ProtocolResult<void> {
                // Catches the packets not named above, so a new packet type needs an arm()
                // overload or a lambda of its own to compile.
                arm(o, p);
                return {};
            },
        },
        packet);
}

// Protocol-47 clients: the native packet, after the state changes every client's translator keeps.
void translate_native(Out& o, const packets::PlayClientbound& packet) {
    // Packets with an empty lambda below have no protocol-47 form and leave the list empty.
    VersionTranslator& t = o.t;
    const auto native = [&] {
        PacketWriter w = Out::writer();
        packet.encode(w);
        o.push_native(packet.packet_id(), std::move(w));
    };
    std::visit(Overloaded{
                   [&](const cbp::JoinGame& p) {
                       t.reset_world_state();
                       t.player_entity_id = p.entity_id;
                       t.dimension = types::to_i8(p.dimension);
                       native();
                   },
                   [&](const cbp::Respawn& p) {
                       t.reset_world_state();
                       t.dimension = types::to_i8(p.dimension);
                       native();
                   },
                   [&](const cbp::BlockChangedAck&) {},
                   [&](const cbp::SetChunkCacheCenter&) {},
                   [&](const cbp::SetChunkCacheRadius&) {},
                   [&](const cbp::ChunkBatchStart&) {},
                   [&](const cbp::ChunkBatchFinished&) {},
                   [&](const cbp::PongResponse&) {},
                   [&](const cbp::UpdateTags&) {},
                   [&](const cbp::ChunkDataWithBlockEntities& p) {
                       // The column, then its signs and block entities as their own packets.
                       native();
                       // An empty mask with empty data is how 1.8 unloads a column, and block
                       // entities sent after it would have no blocks to belong to.
                       if (p.primary_bit_mask != 0 || !p.data.empty())
                           append_legacy_chunk_follow_up_block_entities(o, p.block_entities, 0x35,
                                                                        0x33);
                   },
                   [&](const cbp::UpdateSign& p) { native_update_sign(o, p); },
                   [&](const cbp::ChatMessage& p) { native_chat(o, p); },
                   [&](const cbp::Disconnect& p) { native_disconnect(o, p); },
                   [&](const cbp::Title& p) { native_title(o, p); },
                   // A player's kind changes nothing 1.8 is sent, so none is kept: a destroy
                   // of players then finds no state here and may be framed for many viewers.
                   [&](const cbp::SpawnPlayer&) { native(); },
                   [&](const cbp::SpawnObject& p) {
                       record_spawn(t, p);
                       native_spawn_object(o, p);
                   },
                   [&](const cbp::SpawnMob& p) {
                       record_spawn(t, p);
                       native();
                   },
                   [&](const cbp::DestroyEntities& p) {
                       record_destroy(t, p);
                       native();
                   },
                   [&](const cbp::EntityMetadataPacket& p) { native_metadata(o, p); },
                   [&](const cbp::OpenWindow& p) {
                       record_open_window_47(t, p);
                       native_open_window(o, p);
                   },
                   [&](const cbp::CloseWindow& p) {
                       // Closing any window gives up the carried item and drops what is kept under
                       // this window id, so the next window opened with the same id does not
                       // inherit it.
                       t.carried_item.reset();
                       t.window_mirror.erase(p.window_id);
                       t.container_sizes.erase(p.window_id);
                       t.brewing_stand_windows.erase(p.window_id);
                       native();
                   },
                   [&](const cbp::SetSlot& p) {
                       // Window -1 is the cursor: its item is remembered and the packet still goes
                       // out natively. Window -2 goes through native_set_slot instead.
                       if (p.window_id == -1) t.carried_item = p.item;
                       if (p.window_id == -2)
                           native_set_slot(o, p);
                       else
                           native();
                   },
                   [&](const cbp::PlayerListItem& p) { native_player_list(o, p); },
                   [&](const cbp::UpdateScore& p) { native_update_score(o, p); },
                   [&](const cbp::PlayerListHeaderFooter& p) { native_header_footer(o, p); },
                   [&](const auto&) { native(); },
               },
               packet);
}

}  // namespace

// One packet in can give none, one or several out. On failure the list is dropped, so packets
// built before the error are not returned.
ProtocolResult<PacketList> VersionTranslator::encode_play_clientbound(const Clientbound& packet) {
    PacketList list;
    Out o{*this, list, protocol_};
    if (protocol_ == kNativeProtocol) {
        translate_native(o, packet);
        return list;
    }
    if (auto r = translate_newer(o, packet); !r) return fail(r.error());
    return list;
}

void write_versioned_position(PacketWriter& w, const types::BlockPos& p, std::int32_t protocol) {
    // The casts to unsigned keep the two's complement bits, so negative coordinates survive the
    // mask: x = -1 becomes 0x3FFFFFF. With 26 bits each for x and z and 12 for y, the word is
    // exactly full.
    const std::uint64_t x = static_cast<std::uint32_t>(p.x) & 0x3FFFFFFu;
    const std::uint64_t y = static_cast<std::uint32_t>(p.y) & 0xFFFu;
    const std::uint64_t z = static_cast<std::uint32_t>(p.z) & 0x3FFFFFFu;
    // y and z trade places at 1.14. For (1, 2, 3) the old word is 1 << 38 | 2 << 26 | 3, the new
    // one 1 << 38 | 3 << 12 | 2.
    if (protocol < v1_14)
        w.write_u64(x << 38 | y << 26 | z);
    else
        w.write_u64(x << 38 | z << 12 | y);
}

void write_lp_vec3(PacketWriter& w, double x, double y, double z) {
    // This is 2^34 - 1, the largest scale whose part above the low two bits still fits into 32
    // bits.
    static constexpr double kMax = 17179869183.0;
    // NaN has to be caught before the clamp, which would not remove it; infinities end at the
    // limit.
    const auto clean = [](double c) { return std::isnan(c) ? 0.0 : std::clamp(c, -kMax, kMax); };
    x = clean(x), y = clean(y), z = clean(z);
    const double m = std::max({std::abs(x), std::abs(y), std::abs(z)});
    if (m < 1.0 / 32766.0) {
        w.write_u8(0);
        return;
    }
    // The largest magnitude rounded up, so that c / scale lies between -1 and 1: a magnitude of
    // 2.5 gives 3.
    const auto scale = std::max<std::uint64_t>(static_cast<std::uint64_t>(std::ceil(m)), 1);
    const auto pack = [&](double c) {
        // Maps -1 to 1 onto 0 to 32766, with zero at 16383. At scale 3, 1.5 becomes 0.75 * 32766 =
        // 24574.5, rounded to 24575.
        const double v = std::round((c / static_cast<double>(scale) * 0.5 + 0.5) * 32766.0);
        return static_cast<std::uint64_t>(std::clamp(v, 0.0, 32766.0));
    };
    // Fills 48 bits: two of the scale, one that says more scale follows, then 15 each for x, y and
    // z.
    const std::uint64_t word =
        (scale & 3) | (scale >= 4 ? 4 : 0) | pack(x) << 3 | pack(y) << 18 | pack(z) << 33;
    // The low two bytes go first, the lowest leading, and the upper 32 bits follow as one integer.
    w.write_u8(static_cast<std::uint8_t>(word));
    w.write_u8(static_cast<std::uint8_t>(word >> 8));
    w.write_u32(static_cast<std::uint32_t>(word >> 16));
    // Sends the rest of the scale: 9 leaves 1 in the word and sends 2 here, since 2 * 4 + 1 = 9.
    if (scale >= 4) w.write_varint(static_cast<std::int32_t>(scale >> 2));
}

}  // namespace orvane::protocol::multiversion
