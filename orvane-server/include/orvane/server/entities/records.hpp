// The server's non-player world entities: NPCs, hologram lines, dropped items,
// mobs, plain objects and arrows, and the protocol-47 packets that make a
// client show each of them. Records link to players and worlds by name, UUID
// or entity id only; spawn functions are pure and return packets that own
// copies of the record's texts and metadata.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orvane/common/uuid.hpp"
#include "orvane/protocol/metadata.hpp"
#include "orvane/protocol/packets/play_clientbound.hpp"
#include "orvane/server/entities/units.hpp"
#include "orvane/types/game.hpp"
#include "orvane/types/item.hpp"
#include "orvane/types/npc.hpp"
#include "orvane/types/position.hpp"
#include "orvane/types/profile.hpp"

namespace orvane::server::entities {

using protocol::packets::PlayClientbound;
namespace cb = protocol::packets::play::clientbound;

// Blocks per tick.
struct Velocity3 {
    double x = 0, y = 0, z = 0;
    friend bool operator==(const Velocity3&, const Velocity3&) = default;
};

inline constexpr std::int8_t kObjectTypeItem = 2;
inline constexpr std::int8_t kObjectTypeArrow = 60;
inline constexpr std::uint8_t kMobTypeArmorStand = 30;

// The moves any thread wrote to an entity: the tick's re-send of a place a
// viewer lost waits while one is not yet broadcast, lest the client take it
// twice, and sends again when one was written as it went.
struct MoveCount {
    std::uint32_t written = 0;    // wraps
    std::uint32_t in_flight = 0;  // written, packets not yet all broadcast
};

// A player-shaped figure with a tab-list profile. Cloned whole when a viewer
// is about to spawn it.
struct NpcEntry {
    types::NpcSpec definition;  // as the plug-in asked for it; the look follows turns
    types::EntityId entity_id;
    common::Uuid uuid;         // offline uuid of "orvane_npc:<NPC id>:<entity id>"
    std::string profile_name;  // "NPC_<entity id>"
    std::vector<types::ProfileProperty> properties;  // empty, or the one "textures" skin
    std::uint8_t yaw_byte = 0;                       // angle byte of the current look
    std::uint8_t pitch_byte = 0;

    static NpcEntry create(types::NpcSpec npc, types::EntityId entity_id);

    cb::PlayerListAddEntry player_list_entry() const;
    // Tab-list add, player spawn, head look.
    std::vector<PlayClientbound> spawn_packets() const;
};

// One line of floating text: an invisible marker armour stand.
struct HologramLineEntry {
    std::string world;
    std::string text;  // legacy section-sign codes
    types::Location location;
    types::EntityId entity_id;

    protocol::EntityMetadata metadata() const;
    PlayClientbound spawn_packet() const;
};

struct DroppedItemEntry {
    std::string world;
    types::ItemStack item;
    types::Location location;
    Velocity3 velocity;
    types::EntityId entity_id;
    std::uint32_t age_ticks = 0;     // saturating
    std::uint16_t pickup_delay = 0;  // ticks before it may be picked up
    bool resting = false;            // on a solid block, physics suspended

    // Spawn object, then the item metadata.
    std::vector<PlayClientbound> spawn_packets() const;
};

struct MobEntry {
    std::string world;
    std::optional<std::string> custom_name;
    types::Location location;
    types::EntityId entity_id;
    std::uint8_t mob_type = 0;  // protocol-47 number, passed through unchecked
    MoveCount moves{};

    PlayClientbound spawn_packet() const;
};

struct ObjectEntityEntry {
    std::string world;
    types::Location location;
    Velocity3 velocity;
    types::EntityId entity_id;
    std::int32_t data = 0;
    std::uint8_t object_type = 0;  // protocol-47 number, passed through unchecked
    MoveCount moves{};

    // The spawn, plus a velocity packet when the spawn cannot carry a non-zero velocity.
    std::vector<PlayClientbound> spawn_packets() const;
};

struct ArrowEntry {
    std::string world;
    std::optional<types::BlockPos> stuck_block;
    types::Location location;  // on_ground: stuck since the last flight step
    common::Uuid shooter_uuid;
    Velocity3 velocity;
    types::EntityId entity_id;
    std::int32_t shooter_entity_id = 0;
    std::uint32_t age_ticks = 0;        // saturating
    std::uint32_t ticks_in_ground = 0;  // saturating, since it last stuck
    bool critical = false;
    bool in_ground = false;
    std::uint8_t power = 0;
    std::uint8_t punch = 0;
    MoveCount moves{};  // the plug-ins' moves; the tick's flight steps need none

    // The spawn, plus the critical-trail metadata when critical.
    std::vector<PlayClientbound> spawn_packets() const;
};

}  // namespace orvane::server::entities
