// The protocol-47 play packets a client sends: PlayServerbound, the only form
// in which game logic sees client input.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "orvane/common/uuid.hpp"
#include "orvane/protocol/error.hpp"
#include "orvane/protocol/packets/ids.hpp"
#include "orvane/types/item.hpp"
#include "orvane/types/position.hpp"

namespace orvane::protocol {
// Declared only, as decode and encode use them by reference; including this header does not pull
// in the codec.
class PacketReader;
class PacketWriter;
}  // namespace orvane::protocol

namespace orvane::protocol::packets::play::serverbound {

// Action of UseEntity; InteractAt carries the clicked point on the target.
namespace use_entity {
struct Interact {
    friend bool operator==(const Interact&, const Interact&) = default;
};
struct Attack {
    friend bool operator==(const Attack&, const Attack&) = default;
};
// The point is measured from the target's own position and not in world coordinates. The
// alternatives of UseEntityAction follow protocol 47's numbering: 0 interact, 1 attack, 2 interact
// at.
struct InteractAt {
    float x = 0;
    float y = 0;
    float z = 0;
    friend bool operator==(const InteractAt&, const InteractAt&) = default;
};
}  // namespace use_entity
using UseEntityAction =
    std::variant<use_entity::Interact, use_entity::Attack, use_entity::InteractAt>;

// The values are the wire numbers and run from 0 without a gap. EntityAction::fields passes the
// highest one, 6, as its limit, so a new entry has to raise that number too.
enum class EntityActionKind : std::uint8_t {
    StartSneaking = 0,
    StopSneaking = 1,
    LeaveBed = 2,
    StartSprinting = 3,
    StopSprinting = 4,
    JumpWithHorse = 5,
    OpenInventory = 6,
};

enum class ClientStatusAction : std::uint8_t {
    PerformRespawn = 0,
    RequestStats = 1,
    OpenInventoryAchievement = 2,
};

enum class ResourcePackResult : std::uint8_t {
    SuccessfullyLoaded = 0,
    Declined = 1,
    FailedDownload = 2,
    Accepted = 3,
};

// Defined afresh because the clientbound header removes its own macro of this name; the #undef
// below keeps this one from leaking as well.
#define ORVANE_PACKET_EQ(T) friend bool operator==(const T&, const T&) = default

struct KeepAlive {
    static constexpr std::int32_t kId = 0x00;
    // The client returns the id of the clientbound KeepAlive it answers. The two types share a
    // name and a layout but are distinct, kept apart by their namespaces.
    std::int32_t id = 0;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.varint(p.id);
    }
    ORVANE_PACKET_EQ(KeepAlive);
};

struct ChatMessage {
    static constexpr std::int32_t kId = 0x01;
    std::string message;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.string(p.message, 256);
    }
    ORVANE_PACKET_EQ(ChatMessage);
};

struct UseEntity {
    static constexpr std::int32_t kId = 0x02;
    std::int32_t target = 0;
    UseEntityAction action;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.varint(p.target);
        io.use_entity_action(p.action);
    }
    ORVANE_PACKET_EQ(UseEntity);
};

// The smallest of four movement packets: this one, position, look, and both together. In all four
// on_ground comes last, and the client leaves out what has not changed, so a missing position
// means the old one still holds.
struct PlayerOnGround {
    static constexpr std::int32_t kId = 0x03;
    bool on_ground = false;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.boolean(p.on_ground);
    }
    ORVANE_PACKET_EQ(PlayerOnGround);
};

struct PlayerPosition {
    static constexpr std::int32_t kId = 0x04;
    // Absolute world coordinates in blocks, with y at the player's feet and not at the eyes.
    double x = 0, y = 0, z = 0;
    bool on_ground = false;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.f64(p.x);
        io.f64(p.y);
        io.f64(p.z);
        io.boolean(p.on_ground);
    }
    ORVANE_PACKET_EQ(PlayerPosition);
};

struct PlayerLook {
    static constexpr std::int32_t kId = 0x05;
    // Degrees as floats, so they need converting before they go into the clientbound entity
    // packets: 90 degrees becomes 90 * 256 / 360 = 64.
    float yaw = 0, pitch = 0;
    bool on_ground = false;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.f32(p.yaw);
        io.f32(p.pitch);
        io.boolean(p.on_ground);
    }
    ORVANE_PACKET_EQ(PlayerLook);
};

struct PlayerPositionAndLook {
    static constexpr std::int32_t kId = 0x06;
    double x = 0, y = 0, z = 0;
    float yaw = 0, pitch = 0;
    bool on_ground = false;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.f64(p.x);
        io.f64(p.y);
        io.f64(p.z);
        io.f32(p.yaw);
        io.f32(p.pitch);
        io.boolean(p.on_ground);
    }
    ORVANE_PACKET_EQ(PlayerPositionAndLook);
};

// status and face are the raw wire numbers; their meaning is the handler's.
struct PlayerDigging {
    static constexpr std::int32_t kId = 0x07;
    std::uint8_t status = 0;
    types::BlockPos position;
    std::uint8_t face = 0;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.u8(p.status);
        io.position(p.position);
        io.u8(p.face);
    }
    ORVANE_PACKET_EQ(PlayerDigging);
};

struct PlayerBlockPlacement {
    static constexpr std::int32_t kId = 0x08;
    types::BlockPos position;
    // Signed, unlike the face of PlayerDigging: the byte 0xFF reads as -1, which the client sends
    // with position (-1, -1, -1) when it uses an item without aiming at a block.
    std::int8_t face = 0;
    std::optional<types::ItemStack> held_item;
    // The point hit on the block in 16ths, so 8 is the middle of an axis.
    std::uint8_t cursor_x = 0, cursor_y = 0, cursor_z = 0;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.position(p.position);
        io.i8(p.face);
        io.slot(p.held_item);
        io.u8(p.cursor_x);
        io.u8(p.cursor_y);
        io.u8(p.cursor_z);
    }
    ORVANE_PACKET_EQ(PlayerBlockPlacement);
};

struct HeldItemChange {
    static constexpr std::int32_t kId = 0x09;
    std::int16_t slot = 0;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.i16(p.slot);
    }
    ORVANE_PACKET_EQ(HeldItemChange);
};

// Arm swing.
struct Animation {
    static constexpr std::int32_t kId = 0x0A;
    template <class S, class Io>
    static void fields(S&, Io&) {}
    ORVANE_PACKET_EQ(Animation);
};

struct EntityAction {
    static constexpr std::int32_t kId = 0x0B;
    std::int32_t entity_id = 0;
    EntityActionKind action = EntityActionKind::StartSneaking;
    // On the wire for every action, so it must be read even when it says nothing. It matters for
    // JumpWithHorse, where it is the strength of the jump from 0 to 100.
    std::int32_t jump_boost = 0;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.varint(p.entity_id);
        io.enum_small_varint(p.action, 6, "EntityActionKind");
        io.varint(p.jump_boost);
    }
    ORVANE_PACKET_EQ(EntityAction);
};

struct SteerVehicle {
    static constexpr std::int32_t kId = 0x0C;
    float sideways = 0, forward = 0;
    // Bit 0x01 is jump and bit 0x02 is dismount.
    std::uint8_t flags = 0;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.f32(p.sideways);
        io.f32(p.forward);
        io.u8(p.flags);
    }
    ORVANE_PACKET_EQ(SteerVehicle);
};

struct CloseWindow {
    static constexpr std::int32_t kId = 0x0D;
    std::uint8_t window_id = 0;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.u8(p.window_id);
    }
    ORVANE_PACKET_EQ(CloseWindow);
};

struct ClickWindow {
    static constexpr std::int32_t kId = 0x0E;
    std::uint8_t window_id = 0;
    // Counts within the open window; -999 stands for a click outside it.
    std::int16_t slot = 0;
    // Has no meaning without mode: in mode 0 button 0 is a left click and 1 a right click, while
    // in mode 2 it is the hotbar slot, 0 to 8, of the number key pressed.
    std::int8_t button = 0;
    // Chosen by the client to identify this click; the server repeats it in the clientbound
    // ConfirmTransaction to accept or refuse it.
    std::int16_t action_number = 0;
    std::int8_t mode = 0;
    std::optional<types::ItemStack> clicked_item;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.u8(p.window_id);
        io.i16(p.slot);
        io.i8(p.button);
        io.i16(p.action_number);
        io.i8(p.mode);
        io.slot(p.clicked_item);
    }
    ORVANE_PACKET_EQ(ClickWindow);
};

// The answer to a transaction ping (window 0, negative action number); every
// other confirmation decodes with action number 0. Window id and accepted flag
// are not kept.
struct ConfirmTransaction {
    static constexpr std::int32_t kId = 0x0F;
    std::int16_t action_number = 0;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        // Reduces three wire values to one number: window 0 with action -5 gives -5, window 3 with
        // action 7 gives 0. A handler can thus take 0 as "not an answer to a ping".
        io.transaction_answer(p.action_number);
    }
    ORVANE_PACKET_EQ(ConfirmTransaction);
};

struct CreativeInventoryAction {
    static constexpr std::int32_t kId = 0x10;
    // -1 means that the item is dropped and not placed in a slot.
    std::int16_t slot = 0;
    std::optional<types::ItemStack> item;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.i16(p.slot);
        io.slot(p.item);
    }
    ORVANE_PACKET_EQ(CreativeInventoryAction);
};

// The flag byte's bits 0..3; bits 4..7 are ignored.
struct PlayerAbilities {
    static constexpr std::int32_t kId = 0x13;
    bool invulnerable = false;
    bool flying = false;
    bool allow_flying = false;
    bool creative_mode = false;
    float flying_speed = 0;
    float walking_speed = 0;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        // The arguments are in bit order, lowest first. A flag byte of 0x02 sets flying alone, and
        // 0xF2 gives the same result.
        io.flags4(p.invulnerable, p.flying, p.allow_flying, p.creative_mode);
        io.f32(p.flying_speed);
        io.f32(p.walking_speed);
    }
    ORVANE_PACKET_EQ(PlayerAbilities);
};

struct TabComplete {
    static constexpr std::int32_t kId = 0x14;
    std::string text;
    // Present only when the client was looking at a block; on the wire a boolean says whether the
    // position follows.
    std::optional<types::BlockPos> looked_at_block;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.string(p.text, 32767);
        io.optional_position(p.looked_at_block);
    }
    ORVANE_PACKET_EQ(TabComplete);
};

struct ClientSettings {
    static constexpr std::int32_t kId = 0x15;
    std::string locale;
    std::int8_t view_distance = 0;
    std::int8_t chat_mode = 0;
    bool chat_colors = false;
    // One bit for each part of the skin that is shown, starting with 0x01 for the cape.
    std::uint8_t skin_parts = 0;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.string(p.locale, 16);
        io.i8(p.view_distance);
        io.i8(p.chat_mode);
        io.boolean(p.chat_colors);
        io.u8(p.skin_parts);
    }
    ORVANE_PACKET_EQ(ClientSettings);
};

struct ClientStatus {
    static constexpr std::int32_t kId = 0x16;
    ClientStatusAction action = ClientStatusAction::PerformRespawn;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        // 2 is the value of OpenInventoryAchievement, the highest enumerator, and has to grow
        // along with the enum.
        io.enum_small_varint(p.action, 2, "ClientStatusAction");
    }
    ORVANE_PACKET_EQ(ClientStatus);
};

// data: every byte after the channel, at most 32767.
struct PluginMessage {
    static constexpr std::int32_t kId = 0x17;
    std::string channel;
    std::vector<std::uint8_t> data;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.string(p.channel, 256);
        // Takes what is left of the packet, so no field may be added after it. The limit counts
        // the data alone, without the channel name.
        io.rest(p.data, 32767);
    }
    ORVANE_PACKET_EQ(PluginMessage);
};

struct Spectate {
    static constexpr std::int32_t kId = 0x18;
    common::Uuid target;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        io.uuid(p.target);
    }
    ORVANE_PACKET_EQ(Spectate);
};

struct ResourcePackStatus {
    static constexpr std::int32_t kId = 0x19;
    std::string hash;
    ResourcePackResult result = ResourcePackResult::SuccessfullyLoaded;
    template <class S, class Io>
    static void fields(S& p, Io& io) {
        // 40 characters are exactly a SHA-1 hash in hexadecimal, the form in which the pack's hash
        // is given to the client.
        io.string(p.hash, 40);
        io.enum_small_varint(p.result, 3, "ResourcePackResult");
    }
    ORVANE_PACKET_EQ(ResourcePackStatus);
};

#undef ORVANE_PACKET_EQ

// The inherited constructors let any packet here convert to PlayServerbound, and a
// default-constructed one holds a KeepAlive. kIds is built from this same list, so adding a type
// to it is enough to give packet_id() its id.
struct PlayServerbound
    : std::variant<KeepAlive, ChatMessage, UseEntity, PlayerOnGround, PlayerPosition, PlayerLook,
                   PlayerPositionAndLook, PlayerDigging, PlayerBlockPlacement, HeldItemChange,
                   Animation, EntityAction, SteerVehicle, CloseWindow, ClickWindow,
                   ConfirmTransaction, CreativeInventoryAction, PlayerAbilities, TabComplete,
                   ClientSettings, ClientStatus, PluginMessage, Spectate, ResourcePackStatus> {
    using variant::variant;

    // Reads the payload of a protocol-47 id; trailing bytes are left unread.
    static ProtocolResult<PlayServerbound> decode(std::int32_t id, PacketReader& reader);
    // The payload as a client sends it.
    void encode(PacketWriter& writer) const;
    std::int32_t packet_id() const;
};

static_assert(ids_well_formed<PlayServerbound::variant>());

// Protocol-47 ids by variant number, from the packet types; 0x11 and 0x12 have
// no variant.
inline constexpr auto kIds = id_table<PlayServerbound::variant>();

inline std::int32_t PlayServerbound::packet_id() const {
    // Variant number and id agree up to CreativeInventoryAction, number 16 with id 0x10. After the
    // gap they part: PlayerAbilities is number 17 with id 0x13, so the index must not be used as
    // an id.
    return kIds[index()];
}

}  // namespace orvane::protocol::packets::play::serverbound

namespace orvane::protocol::packets {
using play::serverbound::PlayServerbound;
}  // namespace orvane::protocol::packets
