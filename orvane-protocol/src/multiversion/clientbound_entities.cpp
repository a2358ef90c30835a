// Entities for newer clients: spawning, removal, riders, movement, status,
// effects and equipment; the records every client's translator keeps.
#include <algorithm>
#include <limits>

#include "clientbound_detail.hpp"
#include "orvane/protocol/multiversion/blocks.hpp"
#include "orvane/protocol/multiversion/items.hpp"
#include "orvane/protocol/multiversion/registries.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion::detail {

using namespace types::versions;

namespace {

// Object numbers and mob numbers are separate series: 50 is primed TNT here but a creeper in
// mob_kind, so the two functions can't be swapped. The signed byte is read as unsigned first, so a
// negative type becomes 128 or more and ends in Other.
SpawnedEntityKind object_kind(std::int8_t type) {
    switch (static_cast<std::uint8_t>(type)) {
        case 2:
            return SpawnedEntityKind::Item;
        case 50:
            return SpawnedEntityKind::PrimedTnt;
        case 60:
            return SpawnedEntityKind::Arrow;
        case 78:
            return SpawnedEntityKind::ArmorStand;
        default:
            return SpawnedEntityKind::Other;
    }
}

// Number 30 gives the same kind as object 78, so an armor stand is recorded alike whichever of the
// two spawn packets announced it. Unlisted numbers become OtherMob, not the Other used for
// objects.
SpawnedEntityKind mob_kind(std::uint8_t type) {
    switch (type) {
        case 30:
            return SpawnedEntityKind::ArmorStand;
        case 50:
            return SpawnedEntityKind::Creeper;
        case 54:
            return SpawnedEntityKind::Zombie;
        case 55:
        case 62:
            return SpawnedEntityKind::Slime;
        case 91:
            return SpawnedEntityKind::Sheep;
        case 99:
            return SpawnedEntityKind::IronGolem;
        case 120:
            return SpawnedEntityKind::Villager;
        case 90:
        case 92:
        case 93:
        case 95:
        case 96:
        case 98:
        case 100:
        case 101:
            return SpawnedEntityKind::Ageable;
        default:
            return SpawnedEntityKind::OtherMob;
    }
}

// Objects and mobs carry no UUID in 1.8: one is made from the kind and the id.
common::Uuid synthetic_uuid(std::uint8_t kind, std::int32_t id) {
    common::Uuid u;
    u.bytes.fill(0);
    // The kind byte keeps the series apart: objects pass 1 and mobs pass 2, so object 7 and mob 7
    // get different UUIDs.
    u.bytes[3] = kind;
    // The id is made unsigned before shifting, so negative ids also split into four plain bytes,
    // highest first. Id 258 leaves bytes 14 and 15 as 1 and 2.
    const auto v = static_cast<std::uint32_t>(id);
    u.bytes[12] = static_cast<std::uint8_t>(v >> 24);
    u.bytes[13] = static_cast<std::uint8_t>(v >> 16);
    u.bytes[14] = static_cast<std::uint8_t>(v >> 8);
    u.bytes[15] = static_cast<std::uint8_t>(v);
    return u;
}

// Turns 1.8 fixed-point coordinates, counted in 1/32 block, into doubles: 100 becomes 3.125. The
// factor is a power of two, so no 32-bit input is rounded.
void write_fixed_position(PacketWriter& w, std::int32_t x, std::int32_t y, std::int32_t z) {
    w.write_f64(x * 0.03125);
    w.write_f64(y * 0.03125);
    w.write_f64(z * 0.03125);
}

// The input counts 1/8000 block per tick. From 1.21.9 it is scaled to blocks first, so 4000 is
// passed on as 0.5; older clients take the three shorts unchanged. Callers choose where in the
// packet it goes, since that place also depends on the version.
void write_velocity(PacketWriter& w, std::int16_t x, std::int16_t y, std::int16_t z,
                    std::int32_t protocol) {
    if (protocol >= v1_21_9) {
        write_lp_vec3(w, x / 8000.0, y / 8000.0, z / 8000.0);
        return;
    }
    w.write_i16(x);
    w.write_i16(y);
    w.write_i16(z);
}

// The packet carries the vehicle's whole rider list, not a change to it, so an empty list is valid
// and tells the client that nobody rides any more. The capacity allows five bytes for each rider,
// the longest a 32-bit varint can be.
Bytes encode_set_passengers(std::int32_t vehicle, const std::vector<std::int32_t>& riders) {
    auto w = PacketWriter::with_capacity(8 + riders.size() * 5);
    w.write_varint(vehicle);
    w.write_varint(static_cast<std::int32_t>(riders.size()));
    for (auto r : riders) w.write_varint(r);
    return std::move(w).take();
}

// Rescales a 1/32 block step to the 1/4096 block step of newer clients: 32, one block, becomes
// 4096. The extremes -128 and 127 give -16384 and 16256, so the result fits in 16 bits.
std::int16_t rel(std::int8_t v) {
    return static_cast<std::int16_t>(v * 128);
}

}  // namespace

// The record_spawn overloads fill entity_kinds, which later metadata packets look up by entity id
// because they don't name the kind themselves. A reused id simply overwrites the earlier kind.
void record_spawn(VersionTranslator& t, const cbp::SpawnPlayer& p) {
    t.entity_kinds[p.entity_id] = SpawnedEntityKind::Player;
}
void record_spawn(VersionTranslator& t, const cbp::SpawnObject& p) {
    t.entity_kinds[p.entity_id] = object_kind(p.kind);
}
void record_spawn(VersionTranslator& t, const cbp::SpawnMob& p) {
    t.entity_kinds[p.entity_id] = mob_kind(p.kind);
}

// Forgets each id both as a rider and as a vehicle. Nothing is sent here, so the rider list that
// detach_entity_state returns is dropped on purpose.
void record_destroy(VersionTranslator& t, const cbp::DestroyEntities& p) {
    for (const std::int32_t id : p.entity_ids) {
        t.entity_kinds.erase(id);
        t.hand_active_entities.erase(id);
        (void)t.detach_entity_state(id);
        // passenger_map goes from rider to vehicle and vehicle_map from vehicle to riders, so both
        // must change together. Without this loop, riders of a destroyed vehicle would still point
        // at it. The list is read through the iterator, so its entry is erased last.
        if (auto it = t.vehicle_map.find(id); it != t.vehicle_map.end()) {
            for (const std::int32_t rider : it->second) t.passenger_map.erase(rider);
            t.vehicle_map.erase(it);
        }
    }
}

// Before 1.20.2 players have a spawn packet of their own; from then on they use the general entity
// spawn with a type id. Metadata is written inside the packet before 1.15 and follows as a
// separate packet from 1.15 on.
void arm(Out& o, const cbp::SpawnPlayer& p) {
    record_spawn(o.t, p);
    const std::int32_t pr = o.protocol;
    auto w = Out::writer(64);
    w.write_varint(p.entity_id);
    w.write_uuid(p.uuid);
    if (pr < v1_20_2) {
        write_fixed_position(w, p.x, p.y, p.z);
        w.write_i8(p.yaw);
        w.write_i8(p.pitch);
        if (pr < v1_15)
            write_entity_metadata_entries(w.bytes_mut(), p.entity_id, p.metadata, pr,
                                          SpawnedEntityKind::Player, o.t.hand_active_entities);
        o.push(cb::SpawnPlayer, std::move(w));
    } else {
        // The general layout differs from the one above in more than the type: pitch comes before
        // yaw, and a head angle, a data value and a velocity are added.
        w.write_varint(player_entity_type_id(pr));
        write_fixed_position(w, p.x, p.y, p.z);
        // From 1.21.9 the velocity stands between position and angles; before that it closes the
        // packet as three shorts. The two version checks exclude each other, so exactly one zero
        // velocity is written.
        if (pr >= v1_21_9) write_lp_vec3(w, 0, 0, 0);
        w.write_i8(p.pitch);
        w.write_i8(p.yaw);
        // The 1.8 packet has no separate head angle, so the body yaw is written a second time in
        // its place.
        w.write_i8(p.yaw);
        w.write_varint(0);
        if (pr < v1_21_9) {
            w.write_i16(0);
            w.write_i16(0);
            w.write_i16(0);
        }
        o.push(cb::SpawnEntity, std::move(w));
    }
    // Sent after the spawn, because the client can apply metadata only to an entity it already
    // knows.
    if (pr >= v1_15 && !p.metadata.empty())
        o.list.push(
            o.id(cb::EntityMetadata),
            encode_entity_metadata_packet(p.entity_id, p.metadata, pr, SpawnedEntityKind::Player,
                                          o.t.hand_active_entities));
    // The spawn layouts written above have no field for the held item, so it goes out as equipment
    // in slot 0. An item id of 0 or less means an empty hand and sends nothing.
    if (p.current_item >= 1)
        o.list.push(o.id(cb::EntityEquipment),
                    encode_entity_equipment_packet(
                        p.entity_id, 0, types::ItemStack{p.current_item, 1, 0, std::nullopt}, pr));
}

// Three layouts follow: before 1.19, from 1.19 up to 1.21.9, and from 1.21.9. The data value has
// to be translated first, because its meaning depends on the object type.
void arm(Out& o, const cbp::SpawnObject& p) {
    record_spawn(o.t, p);
    const std::int32_t pr = o.protocol;
    const auto type = static_cast<std::uint8_t>(p.kind);
    std::int32_t data = p.data;
    // For type 70 the data is a block: id in the low 12 bits, metadata in the 4 above. It is
    // repacked as id times 16 plus metadata before translation, so 0x100C (id 12, metadata 1)
    // becomes 0xC1. Clients before 1.13 get the value untouched.
    if (type == 70 && pr >= v1_13) {
        const auto low = static_cast<std::uint16_t>(data);
        const auto state = static_cast<std::uint16_t>((low & 0xFFF) << 4 | (low >> 12));
        data = static_cast<std::int32_t>(
            shift_block_state_for_protocol(pr, translate_block_state(state, pr)));
    } else if (type == 60 && data >= 1) {
        // Newer clients expect the arrow's owner id plus one, so 7 is sent as 8. The largest int
        // stays as it is, since adding one would overflow.
        data = data == std::numeric_limits<std::int32_t>::max() ? data : data + 1;
    }
    // A missing velocity counts as zero, because all three layouts below have the field whether or
    // not the object moves.
    const cbp::Velocity v = p.velocity.value_or(cbp::Velocity{});
    auto w = Out::writer(64);
    w.write_varint(p.entity_id);
    w.write_uuid(synthetic_uuid(1, p.entity_id));
    if (pr < v1_14)
        w.write_u8(type);
    else
        w.write_varint(object_type_to_wire(pr, type));
    write_fixed_position(w, p.x, p.y, p.z);
    // Before 1.19 there is no head angle and data is a fixed 32-bit int; afterwards the yaw is
    // repeated as head angle and data is a varint.
    if (pr < v1_19) {
        w.write_i8(p.pitch);
        w.write_i8(p.yaw);
        w.write_i32(data);
        write_velocity(w, v.x, v.y, v.z, pr);
    } else if (pr < v1_21_9) {
        w.write_i8(p.pitch);
        w.write_i8(p.yaw);
        w.write_i8(p.yaw);
        w.write_varint(data);
        write_velocity(w, v.x, v.y, v.z, pr);
    } else {
        // From 1.21.9 the velocity moves ahead of the angles. The client reads fields by position,
        // so a wrong order would garble the rest of the packet.
        write_velocity(w, v.x, v.y, v.z, pr);
        w.write_i8(p.pitch);
        w.write_i8(p.yaw);
        w.write_i8(p.yaw);
        w.write_varint(data);
    }
    o.push(cb::SpawnEntity, std::move(w));
}

// Works like the object spawn, but data is sent as 0 from 1.19, and metadata is embedded before
// 1.15 and sent separately from 1.15 on.
void arm(Out& o, const cbp::SpawnMob& p) {
    record_spawn(o.t, p);
    const std::int32_t pr = o.protocol;
    // record_spawn has just stored this entry, so the lookup finds it. The same kind is then used
    // to encode the metadata in either place.
    const SpawnedEntityKind kind = o.t.entity_kinds[p.entity_id];
    std::int32_t type = p.kind;
    // From 1.13 the old mob number has to be mapped. Mob 30 goes through the object table as type
    // 78, the number objects use for an armor stand.
    if (pr >= v1_13)
        type = p.kind == 30 ? object_type_to_wire(pr, 78) : mob_type_to_wire(pr, p.kind);
    auto w = Out::writer(96);
    w.write_varint(p.entity_id);
    w.write_uuid(synthetic_uuid(2, p.entity_id));
    if (pr < v1_11)
        w.write_u8(static_cast<std::uint8_t>(type));
    else
        w.write_varint(type);
    write_fixed_position(w, p.x, p.y, p.z);
    if (pr < v1_19) {
        // Here yaw comes before pitch, while the layouts from 1.19 on put pitch first.
        w.write_i8(p.yaw);
        w.write_i8(p.pitch);
        w.write_i8(p.head_pitch);
        write_velocity(w, p.velocity_x, p.velocity_y, p.velocity_z, pr);
        if (pr < v1_15)
            write_entity_metadata_entries(w.bytes_mut(), p.entity_id, p.metadata, pr, kind,
                                          o.t.hand_active_entities);
    } else if (pr < v1_21_9) {
        w.write_i8(p.pitch);
        w.write_i8(p.yaw);
        w.write_i8(p.head_pitch);
        w.write_varint(0);
        write_velocity(w, p.velocity_x, p.velocity_y, p.velocity_z, pr);
    } else {
        write_velocity(w, p.velocity_x, p.velocity_y, p.velocity_z, pr);
        w.write_i8(p.pitch);
        w.write_i8(p.yaw);
        w.write_i8(p.head_pitch);
        w.write_varint(0);
    }
    o.push(cb::SpawnMob, std::move(w));
    // Covers the versions whose spawn packet has no embedded metadata, and must come after that
    // packet.
    if (pr >= v1_15 && !p.metadata.empty())
        o.list.push(o.id(cb::EntityMetadata),
                    encode_entity_metadata_packet(p.entity_id, p.metadata, pr, kind,
                                                  o.t.hand_active_entities));
}

void arm(Out& o, const cbp::CollectItem& p) {
    if (!o.has(cb::CollectItem)) return;
    auto w = Out::writer(16);
    w.write_varint(p.collected_entity_id);
    w.write_varint(p.collector_entity_id);
    // The count exists only from 1.11. It is raised to at least 1, so a zero or negative count
    // from the server still shows one item picked up.
    if (o.protocol >= v1_11) w.write_varint(std::max(p.count, 1));
    o.push(cb::CollectItem, std::move(w));
}

void arm(Out& o, const cbp::DestroyEntities& p) {
    // The records are cleaned before the version branch, so both ways of sending leave the same
    // state behind.
    record_destroy(o.t, p);
    // Protocol 1.17 alone removes a single entity per packet: three ids become three packets, and
    // an empty list sends none. All other versions get one packet with a count and the list.
    if (o.protocol == v1_17) {
        for (const std::int32_t id : p.entity_ids) {
            auto w = Out::writer(5);
            w.write_varint(id);
            o.push(cb::DestroyEntities, std::move(w));
        }
        return;
    }
    auto w = Out::writer(5 + p.entity_ids.size() * 5);
    w.write_varint(static_cast<std::int32_t>(p.entity_ids.size()));
    for (const std::int32_t id : p.entity_ids) w.write_varint(id);
    o.push(cb::DestroyEntities, std::move(w));
}

// 1.8 says which vehicle a rider sits on, while newer clients want the full rider list of a
// vehicle. The translator therefore keeps both maps and rebuilds the list at each change. Leashes
// use their own packet and leave the maps alone.
void arm(Out& o, const cbp::AttachEntity& p) {
    VersionTranslator& t = o.t;
    if (p.leash) {
        if (!o.has(cb::AttachEntity)) return;
        auto w = Out::writer(8);
        w.write_i32(p.entity_id);
        w.write_i32(p.vehicle_id);
        o.push(cb::AttachEntity, std::move(w));
        return;
    }
    // Returns before the maps are touched, so no riding state is kept for a client that has no
    // passenger packet.
    if (!o.has(cb::SetPassengers)) return;
    // A negative vehicle id means the entity dismounts. If it was riding, its old vehicle gets the
    // list of those who remain; otherwise nothing is sent.
    if (p.vehicle_id < 0) {
        if (auto old = t.detach_entity_state(p.entity_id))
            o.list.push(o.id(cb::SetPassengers), encode_set_passengers(old->first, old->second));
        return;
    }
    // A rider that changes vehicles needs two packets, the old vehicle's list first. Moving entity
    // 5 from 10 to 20 sends 10 without it, then 20 with it. If the vehicle is unchanged, the
    // packet at the end is enough.
    if (auto old = t.detach_entity_state(p.entity_id); old && old->first != p.vehicle_id)
        o.list.push(o.id(cb::SetPassengers), encode_set_passengers(old->first, old->second));
    t.passenger_map[p.entity_id] = p.vehicle_id;
    auto& riders = t.vehicle_map[p.vehicle_id];
    // Keeps the rider from being listed twice when the server repeats an attach.
    if (std::find(riders.begin(), riders.end(), p.entity_id) == riders.end())
        riders.push_back(p.entity_id);
    o.list.push(o.id(cb::SetPassengers), encode_set_passengers(p.vehicle_id, riders));
}

// Animation 1, taking damage, has its own packet from 1.19.4. The other numbers pass unchanged
// until v26_3, where arm swings also leave this packet and the rest are renumbered.
void arm(Out& o, const cbp::Animation& p) {
    const std::int32_t pr = o.protocol;
    if (pr >= v1_19_4 && p.animation == 1 && o.has(cb::HurtAnimation)) {
        auto w = Out::writer(9);
        w.write_varint(p.entity_id);
        w.write_f32(0.0F);
        o.push(cb::HurtAnimation, std::move(w));
        return;
    }
    const auto plain = [&](std::uint8_t animation) {
        auto w = Out::writer(6);
        w.write_varint(p.entity_id);
        w.write_u8(animation);
        o.push(cb::EntityAnimation, std::move(w));
    };
    if (pr < v26_3) return plain(p.animation);
    switch (p.animation) {
        // Swings 0 and 3 share one event and differ only in the hand field, 0 for the first and 1
        // for the second.
        case 0:
        case 3: {
            if (!o.has(cb::ArmSwingEvent)) return;
            auto w = Out::writer(8);
            w.write_varint(p.entity_id);
            w.write_varint(p.animation == 0 ? 0 : 1);
            w.write_varint(1);
            w.write_varint(6);
            o.push(cb::ArmSwingEvent, std::move(w));
            return;
        }
        // With 0, 1 and 3 gone from the series, the remaining animations close up: 2, 4 and 5
        // become 0, 1 and 2.
        case 2:
            return plain(0);
        case 4:
            return plain(1);
        case 5:
            return plain(2);
        // Unknown numbers are dropped, and so is animation 1 if the client has no hurt packet,
        // because 1 now stands for what used to be 4.
        default:
            return;
    }
}

void arm(Out& o, const cbp::EntityVelocity& p) {
    auto w = Out::writer(16);
    w.write_varint(p.entity_id);
    write_velocity(w, p.velocity_x, p.velocity_y, p.velocity_z, o.protocol);
    o.push(cb::EntityVelocity, std::move(w));
}

namespace {
// Used from v26_3 on, where the ground flag is the lowest bit of the first varint: 3 on the
// ground, 2 in the air. Callers must then leave out the closing bool.
void write_move_header(PacketWriter& w, bool on_ground, std::int32_t protocol) {
    w.write_varint(on_ground ? 3 : 2);
    if (protocol >= v26_4) w.write_u8(0);
    w.write_varint(3);
}
}  // namespace

void arm(Out& o, const cbp::EntityRelMove& p) {
    auto w = Out::writer(16);
    w.write_varint(p.entity_id);
    // This check and the one after the deltas are opposites, so the ground flag is written exactly
    // once, in front or at the end.
    if (o.protocol >= v26_3) write_move_header(w, p.on_ground, o.protocol);
    w.write_i16(rel(p.dx));
    w.write_i16(rel(p.dy));
    w.write_i16(rel(p.dz));
    if (o.protocol < v26_3) w.write_bool(p.on_ground);
    o.push(cb::EntityRelMove, std::move(w));
}

void arm(Out& o, const cbp::EntityLook& p) {
    auto w = Out::writer(8);
    w.write_varint(p.entity_id);
    // A pure turn carries no position, so the flag moves to the front as a plain bool, without the
    // header used by the two move packets.
    if (o.protocol >= v26_3) w.write_bool(p.on_ground);
    w.write_i8(p.yaw);
    w.write_i8(p.pitch);
    if (o.protocol < v26_3) w.write_bool(p.on_ground);
    o.push(cb::EntityLook, std::move(w));
}

// Joins the two packets above: the deltas go before the angles, and the flag follows the same
// version rule as in a pure move.
void arm(Out& o, const cbp::EntityLookRelMove& p) {
    auto w = Out::writer(18);
    w.write_varint(p.entity_id);
    if (o.protocol >= v26_3) write_move_header(w, p.on_ground, o.protocol);
    w.write_i16(rel(p.dx));
    w.write_i16(rel(p.dy));
    w.write_i16(rel(p.dz));
    w.write_i8(p.yaw);
    w.write_i8(p.pitch);
    if (o.protocol < v26_3) w.write_bool(p.on_ground);
    o.push(cb::EntityLookRelMove, std::move(w));
}

void arm(Out& o, const cbp::EntityTeleport& p) {
    const std::int32_t pr = o.protocol;
    auto w = Out::writer(72);
    w.write_varint(p.entity_id);
    // These clients take an absolute move as a position sync, with angles as float degrees. If the
    // packet has no id for the version, the teleport layout below is used instead.
    if (pr >= v26_3 && o.has(cb::EntityPositionSync)) {
        w.write_varint(1);
        w.write_varint(1);
        write_fixed_position(w, p.x, p.y, p.z);
        w.write_varint(3);
        if (pr >= v26_4) w.write_u8(0);
        w.write_f32(angle_degrees(p.yaw));
        w.write_f32(angle_degrees(p.pitch));
        // From v26_4 a third angle is read. The teleport names no head angle, so the yaw is
        // repeated.
        if (pr >= v26_4) w.write_f32(angle_degrees(p.yaw));
        w.write_bool(p.on_ground);
        o.push(cb::EntityPositionSync, std::move(w));
        return;
    }
    write_fixed_position(w, p.x, p.y, p.z);
    // Up to 1.21.2 angles are single bytes. From then on three doubles, sent as zero, stand
    // between position and angles, and the angles are float degrees.
    if (pr < v1_21_2) {
        w.write_i8(p.yaw);
        w.write_i8(p.pitch);
    } else {
        w.write_f64(0.0);
        w.write_f64(0.0);
        w.write_f64(0.0);
        w.write_f32(angle_degrees(p.yaw));
        w.write_f32(angle_degrees(p.pitch));
        w.write_i32(224);
    }
    w.write_bool(p.on_ground);
    o.push(cb::EntityTeleport, std::move(w));
}

void arm(Out& o, const cbp::EntityHeadLook& p) {
    auto w = Out::writer(6);
    w.write_varint(p.entity_id);
    w.write_i8(p.head_yaw);
    o.push(cb::EntityHeadLook, std::move(w));
}

void arm(Out& o, const cbp::EntityStatus& p) {
    if (o.has(cb::EntityStatus)) {
        auto w = Out::writer(5);
        // This id is a fixed 32-bit int, unlike the varint ids in most packets here.
        w.write_i32(p.entity_id);
        w.write_i8(p.status);
        o.push(cb::EntityStatus, std::move(w));
    }
    // From 1.19.4 the status alone no longer plays the hurt effect, so status 2 also sends the
    // hurt packet, in the same form as animation 1.
    if (o.protocol >= v1_19_4 && p.status == 2 && o.has(cb::HurtAnimation)) {
        auto w = Out::writer(9);
        w.write_varint(p.entity_id);
        w.write_f32(0.0F);
        o.push(cb::HurtAnimation, std::move(w));
    }
}

void arm(Out& o, const cbp::EntityEffect& p) {
    const std::int32_t pr = o.protocol;
    const auto effect = static_cast<std::uint8_t>(p.effect_id);
    auto w = Out::writer(16);
    w.write_varint(p.entity_id);
    // Up to 1.18.2 the effect id is one byte as in 1.8; later clients read a varint from their own
    // registry. Removal must follow the same rule, or it would name another effect than the one
    // added.
    if (pr < v1_18_2)
        w.write_u8(effect);
    else
        w.write_varint(mob_effect_to_wire(pr, effect));
    // The amplifier is made unsigned before it becomes a varint, so the byte -1 is sent as 255 and
    // not as a five-byte negative number.
    if (pr < v1_20_5)
        w.write_i8(p.amplifier);
    else
        w.write_varint(static_cast<std::uint8_t>(p.amplifier));
    w.write_varint(p.duration);
    std::uint8_t flags = p.show_particles ? 0x02 : 0x00;
    // Bit 0x04 is set for every effect from 1.14 on, so with particles the flags are 0x06.
    if (pr >= v1_14) flags |= 0x04;
    w.write_u8(flags);
    // Only the layouts from 1.19 through 1.20.3 end with this extra byte; writing it elsewhere
    // would leave a stray byte in the packet.
    if (pr >= v1_19 && pr <= v1_20_3) w.write_u8(0);
    o.push(cb::EntityEffect, std::move(w));
}

void arm(Out& o, const cbp::RemoveEntityEffect& p) {
    const auto effect = static_cast<std::uint8_t>(p.effect_id);
    auto w = Out::writer(8);
    w.write_varint(p.entity_id);
    if (o.protocol < v1_18_2)
        w.write_u8(effect);
    else
        w.write_varint(mob_effect_to_wire(o.protocol, effect));
    o.push(cb::RemoveEntityEffect, std::move(w));
}

// The kind recorded at spawn decides how the entries are read, so a spawn must have been recorded
// before its metadata is translated.
void arm(Out& o, const cbp::EntityMetadataPacket& p) {
    o.list.push(
        o.id(cb::EntityMetadata),
        encode_entity_metadata_packet(p.entity_id, p.metadata, o.protocol,
                                      o.t.entity_kind(p.entity_id), o.t.hand_active_entities));
}

void arm(Out& o, const cbp::EntityEquipment& p) {
    o.list.push(o.id(cb::EntityEquipment),
                encode_entity_equipment_packet(p.entity_id, p.slot, p.item, o.protocol));
}

Bytes encode_entity_equipment_packet(std::int32_t entity_id, std::int16_t slot,
                                     const std::optional<types::ItemStack>& item,
                                     std::int32_t protocol) {
    auto w = PacketWriter::with_capacity(32);
    w.write_varint(entity_id);
    const auto u = static_cast<std::uint16_t>(slot);
    // Newer clients put the off hand at slot 1, which moves armor 1 to 4 up to 2 to 5. A negative
    // slot turns into a large unsigned number, fails the range test and stays unchanged.
    const std::int16_t mapped = u >= 1 && u <= 4 ? static_cast<std::int16_t>(slot + 1) : slot;
    // From 1.16 the packet holds a list in which the top bit of the slot byte announces another
    // entry. Clearing that bit ends the list after this one item.
    if (protocol < v1_16)
        w.write_varint(mapped);
    else
        w.write_u8(static_cast<std::uint8_t>(mapped & 0x7F));
    encode_slot(w.bytes_mut(), item, protocol);
    return std::move(w).take();
}

// A full turn has 256 steps, so 64 gives 90 degrees and -128 gives -180.
float angle_degrees(std::int8_t angle) {
    return static_cast<float>(angle * 360 * 0.00390625);
}

// ---- protocol-47 forms ----

void native_spawn_object(Out& o, const cbp::SpawnObject& p) {
    const auto type = static_cast<std::uint8_t>(p.kind);
    std::int32_t data = p.data;
    // In protocol 47 the data value also tells the client whether a velocity follows. For these
    // types a velocity with data of 0 or less would be lost, so data is raised to 1. Other types
    // keep their data.
    const bool moving =
        type == 2 || type == 50 || type == 73 || type == 75 || (type >= 60 && type <= 66);
    if (data <= 0 && p.velocity && moving) data = 1;
    auto w = Out::writer(40);
    w.write_varint(p.entity_id);
    w.write_u8(type);
    w.write_i32(p.x);
    w.write_i32(p.y);
    w.write_i32(p.z);
    w.write_i8(p.pitch);
    w.write_i8(p.yaw);
    w.write_i32(data);
    // The client reads three shorts whenever data is positive, so they are written as zeros even
    // if the server gave no velocity.
    if (data >= 1) {
        const cbp::Velocity v = p.velocity.value_or(cbp::Velocity{});
        w.write_i16(v.x);
        w.write_i16(v.y);
        w.write_i16(v.z);
    }
    o.push_native(0x0E, std::move(w));
}

void native_metadata(Out& o, const cbp::EntityMetadataPacket& p) {
    auto w = Out::writer(32);
    w.write_varint(p.entity_id);
    // For primed TNT, entry 16 is left out. The remaining entries are copied to a new set, because
    // the incoming packet is const; all other entities are encoded directly.
    if (o.t.entity_kind(p.entity_id) == SpawnedEntityKind::PrimedTnt &&
        p.metadata.get(16) != nullptr) {
        EntityMetadata without;
        for (const auto& [index, value] : p.metadata.entries())
            if (index != 16) without.set(index, value);
        without.encode(w);
    } else {
        p.metadata.encode(w);
    }
    o.push_native(0x1C, std::move(w));
}

}  // namespace orvane::protocol::multiversion::detail
