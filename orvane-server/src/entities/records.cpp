// Spawn packets of the world-entity records.
#include "orvane/server/entities/records.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "orvane/common/utf8.hpp"
#include "orvane/types/chat.hpp"

namespace orvane::server::entities {

namespace {
std::int8_t as_i8(std::uint8_t b) {
    return static_cast<std::int8_t>(b);
}

bool is_blank(const std::optional<std::string>& text) {
    return !text || common::trim_white_space(*text).empty();
}
}  // namespace

NpcEntry NpcEntry::create(types::NpcSpec npc, types::EntityId entity_id) {
    NpcEntry entry;
    entry.uuid = types::offline_uuid(fmt::format("orvane_npc:{}:{}", npc.id, entity_id.raw()));
    entry.profile_name = fmt::format("NPC_{}", entity_id.raw());
    if (!is_blank(npc.skin_value)) {
        types::ProfileProperty skin{"textures", *npc.skin_value, std::nullopt};
        if (!is_blank(npc.skin_signature)) skin.signature = *npc.skin_signature;
        entry.properties.push_back(std::move(skin));
    }
    entry.yaw_byte = angle_byte(npc.location.yaw);
    entry.pitch_byte = angle_byte(npc.location.pitch);
    entry.entity_id = entity_id;
    entry.definition = std::move(npc);
    return entry;
}

cb::PlayerListAddEntry NpcEntry::player_list_entry() const {
    cb::PlayerListAddEntry e;
    e.uuid = uuid;
    e.name = profile_name;
    e.properties = properties;
    e.game_mode = types::GameMode::Survival;
    e.ping = 0;
    e.display_name = types::ChatComponent::from_legacy_str(definition.name);
    return e;
}

std::vector<PlayClientbound> NpcEntry::spawn_packets() const {
    const auto& loc = definition.location;
    const std::int8_t yaw = as_i8(angle_byte(loc.yaw));
    std::vector<PlayClientbound> out;
    out.reserve(3);
    out.emplace_back(cb::PlayerListItem{cb::player_list::AddPlayer{{player_list_entry()}}});
    cb::SpawnPlayer spawn;
    spawn.entity_id = entity_id.raw();
    spawn.uuid = uuid;
    spawn.x = fixed_point(loc.x);
    spawn.y = fixed_point(loc.y);
    spawn.z = fixed_point(loc.z);
    spawn.yaw = yaw;
    spawn.pitch = as_i8(angle_byte(loc.pitch));
    spawn.current_item = 0;
    spawn.metadata =
        protocol::EntityMetadata{}.with_entity_flags(0).with_health(20.0F).with_skin_parts(127);
    out.emplace_back(std::move(spawn));
    out.emplace_back(cb::EntityHeadLook{entity_id.raw(), yaw});
    return out;
}

protocol::EntityMetadata HologramLineEntry::metadata() const {
    // flags: invisible; stand: small 0x01 + no base plate 0x08 + marker 0x10
    return protocol::EntityMetadata{}
        .with_entity_flags(0x20)
        .with_custom_name(text)
        .with_custom_name_visible(!text.empty())
        .with_skin_parts(0x19);
}

PlayClientbound HologramLineEntry::spawn_packet() const {
    cb::SpawnMob mob;
    mob.entity_id = entity_id.raw();
    mob.kind = kMobTypeArmorStand;
    mob.x = fixed_point(location.x);
    mob.y = fixed_point(location.y);
    mob.z = fixed_point(location.z);
    mob.metadata = metadata();
    return mob;
}

std::vector<PlayClientbound> DroppedItemEntry::spawn_packets() const {
    cb::SpawnObject spawn;
    spawn.entity_id = entity_id.raw();
    spawn.kind = kObjectTypeItem;
    spawn.x = fixed_point(location.x);
    spawn.y = fixed_point(location.y);
    spawn.z = fixed_point(location.z);
    spawn.data = 1;
    spawn.velocity = cb::Velocity{velocity_to_proto(velocity.x), velocity_to_proto(velocity.y),
                                  velocity_to_proto(velocity.z)};
    std::vector<PlayClientbound> out;
    out.reserve(2);
    out.emplace_back(std::move(spawn));
    out.emplace_back(
        cb::EntityMetadataPacket{entity_id.raw(), protocol::EntityMetadata{}.with_item_slot(item)});
    return out;
}

PlayClientbound MobEntry::spawn_packet() const {
    cb::SpawnMob mob;
    mob.entity_id = entity_id.raw();
    mob.kind = mob_type;
    mob.x = fixed_point(location.x);
    mob.y = fixed_point(location.y);
    mob.z = fixed_point(location.z);
    mob.yaw = as_i8(angle_byte(location.yaw));
    mob.pitch = as_i8(angle_byte(location.pitch));
    mob.head_pitch = mob.yaw;
    mob.metadata = protocol::EntityMetadata{}.with_entity_flags(0);
    if (custom_name)
        mob.metadata =
            std::move(mob.metadata).with_custom_name(*custom_name).with_custom_name_visible(true);
    return mob;
}

namespace {
cb::SpawnObject object_spawn(types::EntityId id, std::uint8_t kind, const types::Location& loc,
                             std::int32_t data, const cb::Velocity& v) {
    cb::SpawnObject spawn;
    spawn.entity_id = id.raw();
    spawn.kind = static_cast<std::int8_t>(kind);
    spawn.x = fixed_point(loc.x);
    spawn.y = fixed_point(loc.y);
    spawn.z = fixed_point(loc.z);
    spawn.pitch = as_i8(angle_byte(loc.pitch));
    spawn.yaw = as_i8(angle_byte(loc.yaw));
    spawn.data = data;
    spawn.velocity = v;
    return spawn;
}

cb::Velocity to_proto(const Velocity3& v) {
    return {velocity_to_proto(v.x), velocity_to_proto(v.y), velocity_to_proto(v.z)};
}
}  // namespace

std::vector<PlayClientbound> ObjectEntityEntry::spawn_packets() const {
    const cb::Velocity v = to_proto(velocity);
    std::vector<PlayClientbound> out;
    out.emplace_back(object_spawn(entity_id, object_type, location, data, v));
    // The spawn carries the velocity on the wire only for positive data.
    if (data <= 0 && (v.x != 0 || v.y != 0 || v.z != 0)) {
        out.emplace_back(cb::EntityVelocity{entity_id.raw(), v.x, v.y, v.z});
    }
    return out;
}

std::vector<PlayClientbound> ArrowEntry::spawn_packets() const {
    std::vector<PlayClientbound> out;
    out.emplace_back(object_spawn(entity_id, static_cast<std::uint8_t>(kObjectTypeArrow), location,
                                  std::max(shooter_entity_id, 1), to_proto(velocity)));
    if (critical) {
        out.emplace_back(cb::EntityMetadataPacket{
            entity_id.raw(), protocol::EntityMetadata{}.with(16, std::int8_t{1})});
    }
    return out;
}

}  // namespace orvane::server::entities
