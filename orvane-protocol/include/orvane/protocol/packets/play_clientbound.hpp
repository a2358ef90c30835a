// The protocol-47 play packets the server sends: PlayClientbound, in which
// game logic, plug-ins and the tick loop express everything a client is told.
// Variants without a `fields` list have a layout that depends on their own
// values (see the comment on each); the codec writes them by hand.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orvane/common/uuid.hpp"
#include "orvane/protocol/error.hpp"
#include "orvane/protocol/metadata.hpp"
#include "orvane/protocol/packets/ids.hpp"
#include "orvane/protocol/packets/scoreboard.hpp"
#include "orvane/types/chat.hpp"
#include "orvane/types/game.hpp"
#include "orvane/types/item.hpp"
#include "orvane/types/position.hpp"

namespace orvane::protocol {
// Forward declarations are enough here: decode and encode take these two by reference, and the
// fields templates accept any Io type that offers the named operations. Code that calls into the
// codec needs the full definitions.
class PacketReader;
class PacketWriter;
}  // namespace orvane::protocol

namespace orvane::protocol::packets::play::clientbound {

// Expands to a defaulted member-by-member comparison. Float members compare by IEEE rules, so a
// packet holding a NaN is not equal to its own copy. The macro is undefined after the last packet,
// which lets the serverbound header define the same name.
#define ORVANE_PACKET_EQ(T) friend bool operator==(const T&, const T&) = default

// The enumerator values are the position byte on the wire, so they must keep their numbers.
enum class ChatPosition : std::uint8_t { Chat = 0, System = 1, ActionBar = 2 };

struct KeepAlive {
    // The id belongs to the type and not to an object; kIds and the static_assert near the end of
    // the header work from these constants.
    static constexpr std::int32_t kId = 0x00;
    std::int32_t id = 0;
    // One list serves both directions: S is deduced as const for a packet being written and as
    // non-const for one being filled. The order of the calls is the wire layout, so moving, adding
    // or dropping a call changes the protocol even when the members stay the same.
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.varint(p.id);
    }
    ORVANE_PACKET_EQ(KeepAlive);
};

// Wire: entity_id i32; game mode | 0x08 when hardcore (u8); dimension i8;
// difficulty u8; max_players u8; level_type; reduced_debug_info.
struct JoinGame {
    static constexpr std::int32_t kId = 0x01;
    std::int32_t entity_id = 0;
    types::GameMode game_mode;
    bool hardcore = false;
    types::Dimension dimension = types::Dimension::Overworld;
    types::Difficulty difficulty;
    std::uint8_t max_players = 0;
    std::string level_type;
    bool reduced_debug_info = false;
    ORVANE_PACKET_EQ(JoinGame);
};

// Wire: message as chat JSON (the action bar gets the component flattened to
// one section-sign coded text), then the position byte.
struct ChatMessage {
    static constexpr std::int32_t kId = 0x02;
    types::ChatComponent message;
    ChatPosition position = ChatPosition::Chat;
    ORVANE_PACKET_EQ(ChatMessage);
};

struct TimeUpdate {
    static constexpr std::int32_t kId = 0x03;
    std::int64_t world_age = 0;
    // The sign matters to a 1.8 client: a negative time stops the daylight cycle at its absolute
    // value, so -6000 holds the sun at noon while 6000 lets it move on.
    std::int64_t time_of_day = 0;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.i64(p.world_age);
        io.i64(p.time_of_day);
    }
    ORVANE_PACKET_EQ(TimeUpdate);
};

struct EntityEquipment {
    static constexpr std::int32_t kId = 0x04;
    std::int32_t entity_id = 0;
    // In protocol 47, 0 is the held item and 1 to 4 are the armour pieces from boots up to helmet.
    std::int16_t slot = 0;
    // An empty optional stands for an empty slot, which is how equipment is taken off; the slot
    // format marks it with item id -1 in place of a missing field.
    std::optional<types::ItemStack> item;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.varint(p.entity_id);
        io.i16(p.slot);
        io.slot(p.item);
    }
    ORVANE_PACKET_EQ(EntityEquipment);
};

struct SpawnPosition {
    static constexpr std::int32_t kId = 0x05;
    types::BlockPos position;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        // A protocol-47 position is a single 64-bit value with 26 bits for x, 12 for y and 26 for
        // z, so it takes 8 bytes and cannot be swapped for three separate integers.
        io.position(p.position);
    }
    ORVANE_PACKET_EQ(SpawnPosition);
};

struct UpdateHealth {
    static constexpr std::int32_t kId = 0x06;
    float health = 0;
    std::int32_t food = 0;
    float saturation = 0;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.f32(p.health);
        // The VarInt sits between two 4-byte floats, so the offset of saturation depends on the
        // size of food; the three must be read strictly in turn.
        io.varint(p.food);
        io.f32(p.saturation);
    }
    ORVANE_PACKET_EQ(UpdateHealth);
};

// Wire: dimension i32 (sign-extended); difficulty u8; game mode u8 (no
// hardcore bit); level_type.
struct Respawn {
    static constexpr std::int32_t kId = 0x07;
    types::Dimension dimension = types::Dimension::Overworld;
    types::Difficulty difficulty;
    types::GameMode game_mode;
    std::string level_type;
    ORVANE_PACKET_EQ(Respawn);
};

struct PlayerPosLook {
    static constexpr std::int32_t kId = 0x08;
    // Whole doubles in blocks, unlike the fixed-point integers that the packets about other
    // entities use; yaw and pitch are likewise float degrees here.
    double x = 0, y = 0, z = 0;
    float yaw = 0, pitch = 0;
    // With 0 all five values are absolute. A set bit turns its value into an offset from the
    // client's current one: 0x01 for x, 0x02 for y, 0x04 for z, 0x08 for yaw and 0x10 for pitch.
    std::uint8_t flags = 0;  // relative-coordinate bits
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.f64(p.x);
        io.f64(p.y);
        io.f64(p.z);
        io.f32(p.yaw);
        io.f32(p.pitch);
        io.u8(p.flags);
    }
    ORVANE_PACKET_EQ(PlayerPosLook);
};

struct HeldItemChange {
    static constexpr std::int32_t kId = 0x09;
    // One signed byte in this direction, while the serverbound packet of the same name carries an
    // i16; the two layouts are not interchangeable.
    std::int8_t slot = 0;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.i8(p.slot);
    }
    ORVANE_PACKET_EQ(HeldItemChange);
};

struct Animation {
    static constexpr std::int32_t kId = 0x0B;
    std::int32_t entity_id = 0;
    std::uint8_t animation = 0;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.varint(p.entity_id);
        io.u8(p.animation);
    }
    ORVANE_PACKET_EQ(Animation);
};

// Positions are fixed-point 32nds of a block; angles 256ths of a turn.
struct SpawnPlayer {
    static constexpr std::int32_t kId = 0x0C;
    std::int32_t entity_id = 0;
    common::Uuid uuid;
    // Block coordinate 100.5 is sent as 100.5 * 32 = 3216, and -0.5 as -16. Passing plain block
    // numbers would put the player at a 32nd of the intended distance from the origin.
    std::int32_t x = 0, y = 0, z = 0;
    // A quarter turn of 90 degrees is 64. 270 degrees is 192 steps, which does not fit a signed
    // byte and is stored as -64, the same direction.
    std::int8_t yaw = 0, pitch = 0;
    std::int16_t current_item = 0;
    EntityMetadata metadata;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.varint(p.entity_id);
        io.uuid(p.uuid);
        io.i32(p.x);
        io.i32(p.y);
        io.i32(p.z);
        io.i8(p.yaw);
        io.i8(p.pitch);
        io.i16(p.current_item);
        // Metadata has no length in front; in protocol 47 it runs up to its own end marker, so a
        // reader finds the end only by parsing the entries.
        io.metadata(p.metadata);
    }
    ORVANE_PACKET_EQ(SpawnPlayer);
};

// `count` (items picked up) is not carried by protocol 47; it decodes as 1.
struct CollectItem {
    static constexpr std::int32_t kId = 0x0D;
    std::int32_t collected_entity_id = 0;
    std::int32_t collector_entity_id = 0;
    // Part of the comparison although the wire drops it: a packet built with count 5 is read back
    // with 1 and no longer equals the one that was sent.
    std::int32_t count = 1;
    ORVANE_PACKET_EQ(CollectItem);
};

// Each unit is 1/8000 of a block per tick, so 4000 means half a block per tick and the i16 range
// ends a little above 4 blocks per tick.
struct Velocity {
    std::int16_t x = 0, y = 0, z = 0;
    friend bool operator==(const Velocity&, const Velocity&) = default;
};

// Wire: entity_id VarInt; kind i8; x, y, z i32; pitch, yaw; data i32; the
// velocity (0, 0, 0 when absent) only when data >= 1.
struct SpawnObject {
    static constexpr std::int32_t kId = 0x0E;
    std::int32_t entity_id = 0;
    std::int8_t kind = 0;
    std::int32_t x = 0, y = 0, z = 0;
    // Pitch comes before yaw here, the reverse of SpawnPlayer and SpawnMob. Positional
    // initialisation copied from those would swap the two angles without a compile error.
    std::int8_t pitch = 0, yaw = 0;
    // Besides its meaning for the object, this decides whether a velocity is sent. With data 0 a
    // velocity that is set gets dropped; with data 1 and no velocity, three zero i16 values still
    // go out, 6 bytes in all.
    std::int32_t data = 0;
    std::optional<Velocity> velocity;
    ORVANE_PACKET_EQ(SpawnObject);
};

struct SpawnMob {
    static constexpr std::int32_t kId = 0x0F;
    std::int32_t entity_id = 0;
    // Mob numbers and the object numbers of SpawnObject::kind are separate sets in protocol 47, so
    // a number from one means something else in the other.
    std::uint8_t kind = 0;
    std::int32_t x = 0, y = 0, z = 0;
    std::int8_t yaw = 0, pitch = 0, head_pitch = 0;
    // Sent unconditionally, unlike the velocity of SpawnObject; a mob at rest carries three zeros.
    // The unit is that of Velocity.
    std::int16_t velocity_x = 0, velocity_y = 0, velocity_z = 0;
    EntityMetadata metadata;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.varint(p.entity_id);
        io.u8(p.kind);
        io.i32(p.x);
        io.i32(p.y);
        io.i32(p.z);
        io.i8(p.yaw);
        io.i8(p.pitch);
        io.i8(p.head_pitch);
        io.i16(p.velocity_x);
        io.i16(p.velocity_y);
        io.i16(p.velocity_z);
        io.metadata(p.metadata);
    }
    ORVANE_PACKET_EQ(SpawnMob);
};

struct EntityVelocity {
    static constexpr std::int32_t kId = 0x12;
    std::int32_t entity_id = 0;
    std::int16_t velocity_x = 0, velocity_y = 0, velocity_z = 0;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.varint(p.entity_id);
        io.i16(p.velocity_x);
        io.i16(p.velocity_y);
        io.i16(p.velocity_z);
    }
    ORVANE_PACKET_EQ(EntityVelocity);
};

struct DestroyEntities {
    static constexpr std::int32_t kId = 0x13;
    std::vector<std::int32_t> entity_ids;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        // The element function is generic in both arguments because the id is const when the list
        // is written and mutable when it is filled, and the Io type differs between the two.
        io.list_varint(p.entity_ids, 4096, [](auto& id, auto& e) { e.varint(id); });
    }
    ORVANE_PACKET_EQ(DestroyEntities);
};

struct EntityRelMove {
    static constexpr std::int32_t kId = 0x15;
    std::int32_t entity_id = 0;
    // Deltas use the same 32nds of a block as the absolute positions, so a signed byte spans -128
    // / 32 = -4 to 127 / 32 = 3.96875 blocks. A longer move needs EntityTeleport, since a larger
    // delta would wrap round in the byte.
    std::int8_t dx = 0, dy = 0, dz = 0;
    bool on_ground = false;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.varint(p.entity_id);
        io.i8(p.dx);
        io.i8(p.dy);
        io.i8(p.dz);
        io.boolean(p.on_ground);
    }
    ORVANE_PACKET_EQ(EntityRelMove);
};

struct EntityLook {
    static constexpr std::int32_t kId = 0x16;
    std::int32_t entity_id = 0;
    // Absolute angles in 256ths of a turn, not changes from the last ones, even though the packet
    // sits beside the relative move.
    std::int8_t yaw = 0, pitch = 0;
    bool on_ground = false;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.varint(p.entity_id);
        io.i8(p.yaw);
        io.i8(p.pitch);
        io.boolean(p.on_ground);
    }
    ORVANE_PACKET_EQ(EntityLook);
};

struct EntityLookRelMove {
    static constexpr std::int32_t kId = 0x17;
    std::int32_t entity_id = 0;
    // The same byte range as in EntityRelMove applies. The deltas are relative, while the yaw and
    // pitch that follow them are absolute.
    std::int8_t dx = 0, dy = 0, dz = 0;
    std::int8_t yaw = 0, pitch = 0;
    bool on_ground = false;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.varint(p.entity_id);
        io.i8(p.dx);
        io.i8(p.dy);
        io.i8(p.dz);
        io.i8(p.yaw);
        io.i8(p.pitch);
        io.boolean(p.on_ground);
    }
    ORVANE_PACKET_EQ(EntityLookRelMove);
};

struct EntityTeleport {
    static constexpr std::int32_t kId = 0x18;
    std::int32_t entity_id = 0;
    // Absolute fixed-point coordinates in 32nds of a block. Being absolute, they also clear any
    // rounding drift that a series of relative moves has left on the client.
    std::int32_t x = 0, y = 0, z = 0;
    std::int8_t yaw = 0, pitch = 0;
    bool on_ground = false;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.varint(p.entity_id);
        io.i32(p.x);
        io.i32(p.y);
        io.i32(p.z);
        io.i8(p.yaw);
        io.i8(p.pitch);
        io.boolean(p.on_ground);
    }
    ORVANE_PACKET_EQ(EntityTeleport);
};

struct EntityHeadLook {
    static constexpr std::int32_t kId = 0x19;
    std::int32_t entity_id = 0;
    // Turns the head alone, in 256ths of a turn; the yaw of EntityLook is the body's, so an entity
    // that turns as a whole needs both packets.
    std::int8_t head_yaw = 0;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.varint(p.entity_id);
        io.i8(p.head_yaw);
    }
    ORVANE_PACKET_EQ(EntityHeadLook);
};

struct EntityStatus {
    static constexpr std::int32_t kId = 0x1A;
    std::int32_t entity_id = 0;
    std::int8_t status = 0;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        // The id is a fixed 4-byte integer here and in AttachEntity, not the VarInt of most entity
        // packets. Making it a VarInt for uniformity would shift the status byte: id 5 takes 4
        // bytes this way and 1 the other.
        io.i32(p.entity_id);
        io.i8(p.status);
    }
    ORVANE_PACKET_EQ(EntityStatus);
};

struct AttachEntity {
    static constexpr std::int32_t kId = 0x1B;
    std::int32_t entity_id = 0;
    // The entity to ride or to be leashed to; -1 detaches entity_id from whatever holds it.
    std::int32_t vehicle_id = 0;
    bool leash = false;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.i32(p.entity_id);
        io.i32(p.vehicle_id);
        io.boolean(p.leash);
    }
    ORVANE_PACKET_EQ(AttachEntity);
};

// The suffix keeps the packet apart from EntityMetadata, the payload type it carries, which is
// also used inside the two spawn packets with metadata.
struct EntityMetadataPacket {
    static constexpr std::int32_t kId = 0x1C;
    std::int32_t entity_id = 0;
    EntityMetadata metadata;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.varint(p.entity_id);
        io.metadata(p.metadata);
    }
    ORVANE_PACKET_EQ(EntityMetadataPacket);
};

// The wire carries "hide particles", the negation of show_particles.
struct EntityEffect {
    static constexpr std::int32_t kId = 0x1D;
    std::int32_t entity_id = 0;
    std::int8_t effect_id = 0;
    std::int8_t amplifier = 0;
    // In ticks, 20 to the second, so 600 lasts 30 seconds.
    std::int32_t duration = 0;
    bool show_particles = true;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.varint(p.entity_id);
        io.i8(p.effect_id);
        io.i8(p.amplifier);
        io.varint(p.duration);
        // Goes through the negating call so that the member keeps its positive sense:
        // show_particles true is written as 0. A plain boolean call here would invert the setting
        // for the client.
        io.negated_bool(p.show_particles);
    }
    ORVANE_PACKET_EQ(EntityEffect);
};

struct RemoveEntityEffect {
    static constexpr std::int32_t kId = 0x1E;
    std::int32_t entity_id = 0;
    std::int8_t effect_id = 0;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.varint(p.entity_id);
        io.i8(p.effect_id);
    }
    ORVANE_PACKET_EQ(RemoveEntityEffect);
};

struct SetExperience {
    static constexpr std::int32_t kId = 0x1F;
    // The filled share of the experience bar, from 0 to 1; level and total are separate numbers
    // that the client does not derive from it.
    float bar = 0;
    std::int32_t level = 0;
    std::int32_t total = 0;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.f32(p.bar);
        io.varint(p.level);
        io.varint(p.total);
    }
    ORVANE_PACKET_EQ(SetExperience);
};

// Has no id or fields list because it is not a packet; EntityProperties writes it inline within
// each property.
struct AttributeModifier {
    common::Uuid uuid;
    double amount = 0;
    std::int8_t operation = 0;
    friend bool operator==(const AttributeModifier&, const AttributeModifier&) = default;
};

struct EntityProperty {
    std::string key;
    double value = 0;
    std::vector<AttributeModifier> modifiers;
    friend bool operator==(const EntityProperty&, const EntityProperty&) = default;
};

struct EntityProperties {
    static constexpr std::int32_t kId = 0x20;
    std::int32_t entity_id = 0;
    std::vector<EntityProperty> properties;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.varint(p.entity_id);
        // The two nested lists count differently: the properties use a fixed i32 count, the
        // modifiers of each property a VarInt. A property without modifiers still writes its zero
        // count, or the next key would be read as a modifier list.
        io.list_i32(p.properties, 256, [](auto& prop, auto& e) {
            e.string(prop.key, 32767);
            e.f64(prop.value);
            e.list_varint(prop.modifiers, 256, [](auto& m, auto& e2) {
                e2.uuid(m.uuid);
                e2.f64(m.amount);
                e2.i8(m.operation);
            });
        });
    }
    ORVANE_PACKET_EQ(EntityProperties);
};

// data: the 1.8.9 chunk payload built by the world model.
struct ChunkData {
    static constexpr std::int32_t kId = 0x21;
    std::int32_t chunk_x = 0, chunk_z = 0;
    bool full_chunk = false;
    // Bit n stands for the 16-block-high section starting at y = 16 * n. 0x0005 therefore says
    // that data holds sections 0 and 2, y 0 to 15 and 32 to 47, and the mask must agree with data.
    // With full_chunk set, a mask of 0 tells a 1.8 client to unload the chunk.
    std::uint16_t primary_bit_mask = 0;
    std::vector<std::uint8_t> data;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.i32(p.chunk_x);
        io.i32(p.chunk_z);
        io.boolean(p.full_chunk);
        io.u16(p.primary_bit_mask);
        io.byte_array(p.data);
    }
    ORVANE_PACKET_EQ(ChunkData);
};

struct BlockChangeRecord {
    // For x 3 and z 10 the byte is 3 << 4 | 10 = 0x3A. Both are positions within the chunk, 0 to
    // 15; a world coordinate must be masked with 15 first or x spills out of the byte.
    std::uint8_t horizontal = 0;  // x << 4 | z inside the chunk
    std::uint8_t y = 0;
    types::BlockState block_state;
    friend bool operator==(const BlockChangeRecord&, const BlockChangeRecord&) = default;
};

struct MultiBlockChange {
    static constexpr std::int32_t kId = 0x22;
    std::int32_t chunk_x = 0, chunk_z = 0;
    // Records are relative to the chunk in the header: chunk_x 2 with x 3 in a record is world x 2
    // * 16 + 3 = 35. Changes in two chunks therefore need two packets.
    std::vector<BlockChangeRecord> records;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.i32(p.chunk_x);
        io.i32(p.chunk_z);
        io.list_varint(p.records, 4096, [](auto& r, auto& e) {
            e.u8(r.horizontal);
            e.u8(r.y);
            e.block_state(r.block_state);
        });
    }
    ORVANE_PACKET_EQ(MultiBlockChange);
};

struct BlockChange {
    static constexpr std::int32_t kId = 0x23;
    types::BlockPos position;
    types::BlockState block_state;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.position(p.position);
        io.block_state(p.block_state);
    }
    ORVANE_PACKET_EQ(BlockChange);
};

// Differs from ChunkData in having no full_chunk flag, because a column in the bulk packet is a
// complete one.
struct MapChunkColumn {
    std::int32_t chunk_x = 0, chunk_z = 0;
    std::uint16_t primary_bit_mask = 0;
    std::vector<std::uint8_t> data;
    friend bool operator==(const MapChunkColumn&, const MapChunkColumn&) = default;
};

// Wire: sky_light; VarInt count; every column header (x, z, mask); then every
// column's data in header order, without length prefixes.
struct MapChunkBulk {
    static constexpr std::int32_t kId = 0x26;
    // Applies to every column in the packet, so columns with and without sky light cannot be
    // mixed. As no lengths are sent, the reader works out each size from this flag and the mask:
    // with sky light a section takes 8192 + 2048 + 2048 = 12288 bytes, so mask 0x0003 gives 2 *
    // 12288 + 256 biome bytes = 24832.
    bool sky_light = false;
    std::vector<MapChunkColumn> columns;
    ORVANE_PACKET_EQ(MapChunkBulk);
};

// A destroyed block as an offset from the explosion's centre, not a world position, which is why
// one signed byte per axis is enough.
struct ExplosionRecord {
    std::int8_t x = 0, y = 0, z = 0;
    friend bool operator==(const ExplosionRecord&, const ExplosionRecord&) = default;
};

struct Explosion {
    static constexpr std::int32_t kId = 0x27;
    float x = 0, y = 0, z = 0;
    float radius = 0;
    std::vector<ExplosionRecord> records;
    // The push given to the player who receives the packet, so it can differ between recipients of
    // the same explosion.
    float motion_x = 0, motion_y = 0, motion_z = 0;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.f32(p.x);
        io.f32(p.y);
        io.f32(p.z);
        io.f32(p.radius);
        io.list_i32(p.records, 65536, [](auto& r, auto& e) {
            e.i8(r.x);
            e.i8(r.y);
            e.i8(r.z);
        });
        // The motion follows the records on the wire, so its offset depends on how many blocks
        // were destroyed: each record adds 3 bytes.
        io.f32(p.motion_x);
        io.f32(p.motion_y);
        io.f32(p.motion_z);
    }
    ORVANE_PACKET_EQ(Explosion);
};

// x, y, z in 8ths of a block.
struct SoundEffect {
    static constexpr std::int32_t kId = 0x29;
    std::string sound_name;
    // Block coordinate 10.5 is sent as 10.5 * 8 = 84. The scale is not the 32nds of the entity
    // packets, so an entity's fixed-point position must be converted before use here.
    std::int32_t x = 0, y = 0, z = 0;
    float volume = 0;
    // A scaled byte and not a factor: 63 plays the sound at its normal pitch.
    std::uint8_t pitch = 0;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.string(p.sound_name, 32767);
        io.i32(p.x);
        io.i32(p.y);
        io.i32(p.z);
        io.f32(p.volume);
        io.u8(p.pitch);
    }
    ORVANE_PACKET_EQ(SoundEffect);
};

// After `count`, particle 36 takes two VarInts from `data`, particles 37 and
// 38 one, every other particle none.
struct Particle {
    static constexpr std::int32_t kId = 0x2A;
    std::int32_t particle_id = 0;
    bool long_distance = false;
    float x = 0, y = 0, z = 0;
    float offset_x = 0, offset_y = 0, offset_z = 0;
    float speed = 0;
    std::int32_t count = 0;
    // No count goes on the wire; particle_id alone fixes how many values follow. For particle 38
    // one VarInt is written, and for particle 0 none, even if this vector holds values.
    std::vector<std::int32_t> data;
    ORVANE_PACKET_EQ(Particle);
};

struct ChangeGameState {
    static constexpr std::int32_t kId = 0x2B;
    std::uint8_t reason = 0;
    // Always a float and always sent, even where the reason needs a whole number or nothing: a
    // change to creative mode sends 1.0.
    float value = 0;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.u8(p.reason);
        io.f32(p.value);
    }
    ORVANE_PACKET_EQ(ChangeGameState);
};

// The entity id (0 when absent) follows only for the type "EntityHorse".
struct OpenWindow {
    static constexpr std::int32_t kId = 0x2D;
    std::uint8_t window_id = 0;
    std::string window_type;
    types::ChatComponent title;
    std::uint8_t slot_count = 0;
    // Ignored for other window types: a value set together with a chest's type never reaches the
    // client and is absent when the packet is read back.
    std::optional<std::int32_t> entity_id;
    ORVANE_PACKET_EQ(OpenWindow);
};

struct CloseWindow {
    static constexpr std::int32_t kId = 0x2E;
    std::uint8_t window_id = 0;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.u8(p.window_id);
    }
    ORVANE_PACKET_EQ(CloseWindow);
};

struct SetSlot {
    static constexpr std::int32_t kId = 0x2F;
    // Signed, unlike the other window ids here, because -1 has a meaning: with slot -1 it sets the
    // item held on the cursor. Window 0 is the player's own inventory.
    std::int8_t window_id = 0;
    std::int16_t slot = 0;
    std::optional<types::ItemStack> item;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.i8(p.window_id);
        io.i16(p.slot);
        io.slot(p.item);
    }
    ORVANE_PACKET_EQ(SetSlot);
};

struct WindowItems {
    static constexpr std::int32_t kId = 0x30;
    std::uint8_t window_id = 0;
    std::vector<std::optional<types::ItemStack>> items;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.u8(p.window_id);
        // A slot's number is its index in the vector, so empty slots must stay in the list as
        // empty optionals; leaving one out would move every later item down by one.
        io.list_i16(p.items, 256, [](auto& item, auto& e) { e.slot(item); });
    }
    ORVANE_PACKET_EQ(WindowItems);
};

struct ConfirmTransaction {
    static constexpr std::int32_t kId = 0x32;
    std::uint8_t window_id = 0;
    std::int16_t action_number = 0;
    bool accepted = false;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.u8(p.window_id);
        io.i16(p.action_number);
        io.boolean(p.accepted);
    }
    ORVANE_PACKET_EQ(ConfirmTransaction);
};

// A round-trip probe: window 0, the (negative) action number, accepted false;
// the client echoes it in a serverbound ConfirmTransaction.
struct TransactionPing {
    static constexpr std::int32_t kId = ConfirmTransaction::kId;
    // The id stays with ConfirmTransaction, which is what decode returns for 0x32. A ping that is
    // written and read back is therefore a ConfirmTransaction with window 0 and accepted false.
    static constexpr bool kOwnsId = false;
    // Must be negative: the serverbound side keeps the number of an answer only then, and turns
    // others into 0, which would leave the ping unanswered.
    std::int16_t action_number = 0;
    ORVANE_PACKET_EQ(TransactionPing);
};

struct PlayerListItem {
    static constexpr std::int32_t kId = 0x38;
    PlayerListAction action;
    ORVANE_PACKET_EQ(PlayerListItem);
};

struct PlayerAbilities {
    static constexpr std::int32_t kId = 0x39;
    bool invulnerable = false;
    bool flying = false;
    bool allow_flying = false;
    bool creative_mode = false;
    float flying_speed = 0;
    float walking_speed = 0;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        // The order of the arguments is the order of the bits, from 0x01 for invulnerable to 0x08
        // for creative_mode. allow_flying and creative_mode alone give 0x04 | 0x08 = 0x0C.
        io.flags4(p.invulnerable, p.flying, p.allow_flying, p.creative_mode);
        io.f32(p.flying_speed);
        io.f32(p.walking_speed);
    }
    ORVANE_PACKET_EQ(PlayerAbilities);
};

struct TabComplete {
    static constexpr std::int32_t kId = 0x3A;
    std::vector<std::string> matches;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.list_varint(p.matches, 4096, [](auto& m, auto& e) { e.string(m, 32767); });
    }
    ORVANE_PACKET_EQ(TabComplete);
};

// Wire: name cut to 16; mode byte; unless removing, display name cut to 32
// (absent: "") and type cut to 16 (absent: "integer").
struct ScoreboardObjective {
    static constexpr std::int32_t kId = 0x3B;
    std::string name;
    ScoreboardObjectiveMode mode = ScoreboardObjectiveMode::Create;
    std::optional<std::string> display_name;
    std::optional<std::string> objective_type;
    ORVANE_PACKET_EQ(ScoreboardObjective);
};

// Wire: entry cut to 40; action byte; objective cut to 16; for Set the value
// as VarInt (absent: 0).
struct UpdateScore {
    static constexpr std::int32_t kId = 0x3C;
    std::string entry_name;
    UpdateScoreAction action = UpdateScoreAction::Set;
    std::string objective;
    // Looked at only for Set; for a removal the packet ends after the objective, and a value set
    // here is lost.
    std::optional<std::int32_t> value;
    ORVANE_PACKET_EQ(UpdateScore);
};

struct DisplayScoreboard {
    static constexpr std::int32_t kId = 0x3D;
    // 0 is the player list, 1 the sidebar and 2 the line below a player's name.
    std::uint8_t position = 0;  // display slot
    std::string objective;      // cut to 16
    ORVANE_PACKET_EQ(DisplayScoreboard);
};

struct Teams {
    static constexpr std::int32_t kId = 0x3E;
    std::string name;  // cut to 16
    TeamMode mode;
    ORVANE_PACKET_EQ(Teams);
};

struct PluginMessage {
    static constexpr std::int32_t kId = 0x3F;
    std::string channel;
    std::vector<std::uint8_t> data;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.string(p.channel, 32767);
        // The data has no length on the wire and runs to the end of the packet, so this call must
        // stay last. SIZE_MAX sets no practical limit, where the serverbound packet passes 32767.
        io.rest(p.data, SIZE_MAX);
    }
    ORVANE_PACKET_EQ(PluginMessage);
};

struct Disconnect {
    static constexpr std::int32_t kId = 0x40;
    types::ChatComponent reason;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.chat(p.reason);
    }
    ORVANE_PACKET_EQ(Disconnect);
};

struct ServerDifficulty {
    static constexpr std::int32_t kId = 0x41;
    types::Difficulty difficulty;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.difficulty(p.difficulty);
    }
    ORVANE_PACKET_EQ(ServerDifficulty);
};

namespace title {
struct SetTitle {
    types::ChatComponent text;
    friend bool operator==(const SetTitle&, const SetTitle&) = default;
};
struct SetSubtitle {
    types::ChatComponent text;
    friend bool operator==(const SetSubtitle&, const SetSubtitle&) = default;
};
// In ticks.
struct SetTimes {
    // 20 ticks make a second, so 10, 70 and 20 fade in for half a second, stay for 3.5 seconds and
    // fade out for one.
    std::int32_t fade_in = 0, stay = 0, fade_out = 0;
    friend bool operator==(const SetTimes&, const SetTimes&) = default;
};
struct Hide {
    friend bool operator==(const Hide&, const Hide&) = default;
};
// Goes further than Hide: the client also forgets the texts and returns to its default times.
struct Reset {
    friend bool operator==(const Reset&, const Reset&) = default;
};
}  // namespace title
// The alternative's index is the action number on the wire.
using TitleAction =
    std::variant<title::SetTitle, title::SetSubtitle, title::SetTimes, title::Hide, title::Reset>;

struct Title {
    static constexpr std::int32_t kId = 0x45;
    // Chooses the rest of the packet: a text for index 0 and 1, three numbers for 2, nothing for
    // Hide (3) and Reset (4). Reordering the alternatives of TitleAction would change the action
    // numbers and with them the protocol.
    TitleAction action;
    ORVANE_PACKET_EQ(Title);
};

struct PlayerListHeaderFooter {
    static constexpr std::int32_t kId = 0x47;
    // Header and footer travel together, so changing one means sending the other again with its
    // current text.
    types::ChatComponent header;
    types::ChatComponent footer;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.chat(p.header);
        io.chat(p.footer);
    }
    ORVANE_PACKET_EQ(PlayerListHeaderFooter);
};

// ---- Variants of newer protocols only: the translator gives them ids. ----

struct BlockChangedAck {
    // Protocol 47 has no such packet, so packet_id() gives this marker and not a number that may
    // be written to a protocol-47 client.
    static constexpr std::int32_t kId = kNoNativeId;
    static constexpr bool kOwnsId = false;
    std::int32_t sequence = 0;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.varint(p.sequence);
    }
    ORVANE_PACKET_EQ(BlockChangedAck);
};
struct SetChunkCacheCenter {
    static constexpr std::int32_t kId = kNoNativeId;
    static constexpr bool kOwnsId = false;
    // Chunk coordinates, not blocks: block x 35 lies in chunk 2, and block x -1 in chunk -1, so
    // the conversion has to round down and not towards zero.
    std::int32_t chunk_x = 0, chunk_z = 0;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.varint(p.chunk_x);
        io.varint(p.chunk_z);
    }
    ORVANE_PACKET_EQ(SetChunkCacheCenter);
};
struct SetChunkCacheRadius {
    static constexpr std::int32_t kId = kNoNativeId;
    static constexpr bool kOwnsId = false;
    std::int32_t radius = 0;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.varint(p.radius);
    }
    ORVANE_PACKET_EQ(SetChunkCacheRadius);
};
struct ChunkBatchStart {
    static constexpr std::int32_t kId = kNoNativeId;
    static constexpr bool kOwnsId = false;
    // The empty list has to be there: a type without one counts as having a layout that the codec
    // writes by hand.
    template <class S, class Io>
    static void fields(S&, Io&) {}
    ORVANE_PACKET_EQ(ChunkBatchStart);
};
struct ChunkBatchFinished {
    static constexpr std::int32_t kId = kNoNativeId;
    static constexpr bool kOwnsId = false;
    // The number of chunks sent since the matching ChunkBatchStart.
    std::int32_t batch_size = 0;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.varint(p.batch_size);
    }
    ORVANE_PACKET_EQ(ChunkBatchFinished);
};
struct PongResponse {
    static constexpr std::int32_t kId = kNoNativeId;
    static constexpr bool kOwnsId = false;
    std::int64_t payload = 0;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.i64(p.payload);
    }
    ORVANE_PACKET_EQ(PongResponse);
};
// Content is the translator's; nothing is written here.
struct UpdateTags {
    static constexpr std::int32_t kId = kNoNativeId;
    static constexpr bool kOwnsId = false;
    template <class S, class Io>
    static void fields(S&, Io&) {}
    ORVANE_PACKET_EQ(UpdateTags);
};

// ---- ----

// A block entity as chunk packets of newer protocols carry it.
struct WireBlockEntity {
    std::string id;                 // 1.8 id such as "Chest"
    std::vector<std::uint8_t> nbt;  // a 1.8 named root compound, or empty
    std::int32_t x = 0, y = 0, z = 0;
    friend bool operator==(const WireBlockEntity&, const WireBlockEntity&) = default;
};

// Written as ChunkData; the block entities are not part of protocol 47.
struct ChunkDataWithBlockEntities {
    static constexpr std::int32_t kId = ChunkData::kId;
    // 0x21 remains ChunkData's id, and decode returns that type, so block_entities does not
    // survive being written and read back in protocol 47.
    static constexpr bool kOwnsId = false;
    std::int32_t chunk_x = 0, chunk_z = 0;
    bool full_chunk = false;
    std::uint16_t primary_bit_mask = 0;
    std::vector<std::uint8_t> data;
    std::vector<WireBlockEntity> block_entities;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        // These calls must match ChunkData::fields one for one, because the client sees both types
        // as the same packet; a change to one belongs in the other too.
        io.i32(p.chunk_x);
        io.i32(p.chunk_z);
        io.boolean(p.full_chunk);
        io.u16(p.primary_bit_mask);
        io.byte_array(p.data);
    }
    ORVANE_PACKET_EQ(ChunkDataWithBlockEntities);
};

// nbt: one complete named compound written as it is, or empty (a single 0
// byte on the wire: no data).
struct UpdateBlockEntity {
    static constexpr std::int32_t kId = 0x35;
    types::BlockPos position;
    std::uint8_t action = 0;
    std::vector<std::uint8_t> nbt;
    ORVANE_PACKET_EQ(UpdateBlockEntity);
};

struct BlockAction {
    static constexpr std::int32_t kId = 0x24;
    types::BlockPos position;
    // Their meaning depends on the block: for a chest, byte1 is 1 and byte2 is the number of
    // players who have it open.
    std::uint8_t byte1 = 0, byte2 = 0;
    std::int32_t block_type = 0;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.position(p.position);
        io.u8(p.byte1);
        io.u8(p.byte2);
        io.varint(p.block_type);
    }
    ORVANE_PACKET_EQ(BlockAction);
};

struct UpdateSign {
    static constexpr std::int32_t kId = 0x33;
    types::BlockPos position;
    // The size is fixed by the type, so no count is sent and an unused line still goes out as a
    // component.
    std::array<types::ChatComponent, 4> lines;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.position(p.position);
        for (auto& line : p.lines) io.chat(line);
    }
    ORVANE_PACKET_EQ(UpdateSign);
};

#undef ORVANE_PACKET_EQ

// Deriving from std::variant with its constructors inherited lets any packet convert to
// PlayClientbound, and a default-constructed one holds a KeepAlive with id 0. The order of the
// list gives the variant numbers that kIds is indexed by; it need not follow the ids, as the last
// three types show.
struct PlayClientbound
    : std::variant<
          KeepAlive, JoinGame, ChatMessage, TimeUpdate, EntityEquipment, SpawnPosition,
          UpdateHealth, Respawn, PlayerPosLook, HeldItemChange, Animation, SpawnPlayer, CollectItem,
          SpawnObject, SpawnMob, EntityVelocity, DestroyEntities, EntityRelMove, EntityLook,
          EntityLookRelMove, EntityTeleport, EntityHeadLook, EntityStatus, AttachEntity,
          EntityMetadataPacket, EntityEffect, RemoveEntityEffect, SetExperience, EntityProperties,
          ChunkData, MultiBlockChange, BlockChange, MapChunkBulk, Explosion, SoundEffect, Particle,
          ChangeGameState, OpenWindow, CloseWindow, SetSlot, WindowItems, ConfirmTransaction,
          TransactionPing, PlayerListItem, PlayerAbilities, TabComplete, ScoreboardObjective,
          UpdateScore, DisplayScoreboard, Teams, PluginMessage, Disconnect, ServerDifficulty, Title,
          PlayerListHeaderFooter, BlockChangedAck, SetChunkCacheCenter, SetChunkCacheRadius,
          ChunkBatchStart, ChunkBatchFinished, PongResponse, UpdateTags, ChunkDataWithBlockEntities,
          UpdateBlockEntity, BlockAction, UpdateSign> {
    using variant::variant;

    // Reads a protocol-47 payload back (the client's view; the server never
    // needs it). 0x21 always gives ChunkData, 0x32 ConfirmTransaction.
    static ProtocolResult<PlayClientbound> decode(std::int32_t id, PacketReader& reader);
    // Never fails; texts of the scoreboard and team packets are cut to the
    // client's limits here.
    void encode(PacketWriter& writer) const;
    // Only declared here, because its body needs kIds, and that table can be built only once the
    // class and its list of alternatives are complete.
    std::int32_t packet_id() const;
};

// Checked at compile time over the whole list, so a new packet type has to satisfy the id rules
// before anything builds.
static_assert(ids_well_formed<PlayClientbound::variant>());

// Protocol-47 ids by variant number, from the packet types. Two pairs are two
// views of one packet (0x21 chunk data, 0x32 transaction); the variants of
// newer protocols only carry kNoNativeId, which is no packet of theirs.
inline constexpr auto kIds = id_table<PlayClientbound::variant, std::uint8_t>();

inline std::int32_t PlayClientbound::packet_id() const {
    // The variant number and the id are not the same: HeldItemChange is number 9 with id 0x09, but
    // Animation is number 10 with id 0x0B, since no variant has 0x0A.
    return kIds[index()];
}

// The player-list and teams payloads, also used by the translator.
void encode_teams(PacketWriter& writer, std::string_view name, const TeamMode& mode);
// Takes the bare action and not a PlayerListItem, so the caller can write the payload without
// building the packet.
void encode_player_list_item(PacketWriter& writer, const PlayerListAction& action);
// Returns the whole packet, since the team name comes before the mode on the wire, whereas the
// encoder takes the two as separate arguments.
ProtocolResult<Teams> decode_teams(PacketReader& reader);
// The counterpart of encode_player_list_item; it yields only the action, which the caller wraps in
// PlayerListItem.
ProtocolResult<PlayerListAction> decode_player_list_item(PacketReader& reader);
// A VarInt count; negative fails with NegativeLength.
ProtocolResult<std::size_t> read_count(PacketReader& reader);

}  // namespace orvane::protocol::packets::play::clientbound

namespace orvane::protocol::packets {
using play::clientbound::PlayClientbound;
}  // namespace orvane::protocol::packets
