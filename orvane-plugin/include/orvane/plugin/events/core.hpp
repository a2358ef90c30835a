// The twenty-six core events: what the server tells plug-ins, and what they
// may change or veto, at each point where the server consults them. The server
// builds a record, fires it through the event bus and reads it back; every
// field may be changed by a listener, and the firer says which changes count.
// `cancelled` is false when fired; an event without it cannot be vetoed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/common/ip.hpp"
#include "orvane/common/uuid.hpp"
#include "orvane/plugin/event.hpp"
#include "orvane/types/chat.hpp"
#include "orvane/types/game.hpp"
#include "orvane/types/item.hpp"
#include "orvane/types/position.hpp"
#include "orvane/types/profile.hpp"

// Type name "orvane_plugin::event::<Name>" and the core kind id of `code`.
#define ORVANE_CORE_EVENT(Name, code)                                                   \
    static constexpr std::string_view event_type_name = "orvane_plugin::event::" #Name; \
    static constexpr ::orvane::plugin::Id128 event_kind_id =                            \
        ::orvane::plugin::core_event_kind_id(code)

namespace orvane::plugin {

using common::Uuid;
using types::BlockPos;
using types::BlockState;
using types::ChatComponent;
using types::ItemStack;
using types::Location;
using types::ProfileProperty;

// A peer's IP address and port.
using common::SocketAddress;

// What dealt a damage; one byte on the wire between modules.
enum class DamageCause : std::uint8_t {
    Melee = 0,       // a melee hit by another player
    Projectile = 1,  // an arrow
    Explosion = 2,
    Void = 3,  // falling into the void
    Fall = 4,
    Fire = 5,
    Effect = 7,  // poison and harming effects
};

// Status exchange, before the status response is built from it.
struct ServerPingEvent {
    ORVANE_CORE_EVENT(ServerPingEvent, 0x4001);
    ChatComponent motd;
    std::string version_name;
    SocketAddress remote_addr;
    std::uint64_t max_players = 0;
    std::uint64_t online_players = 0;
    std::int32_t protocol = 0;
};

// Login, once the profile is known. Cancelled: disconnect with `kick_message`
// or the default refusal text.
struct PlayerPreLoginEvent {
    ORVANE_CORE_EVENT(PlayerPreLoginEvent, 0x4002);
    std::string name;
    std::vector<ProfileProperty> properties;
    Uuid uuid;
    std::optional<ChatComponent> kick_message;
    SocketAddress remote_addr;
    bool bungee_forwarded = false;  // the identity came from a BungeeCord proxy
    bool cancelled = false;
};

// Join, once the player is in the world; a present `join_message` is broadcast.
struct PlayerJoinEvent {
    ORVANE_CORE_EVENT(PlayerJoinEvent, 0x4003);
    std::string name;
    std::optional<ChatComponent> join_message;
    Uuid uuid;
};

// Session tear-down; a present `quit_message` is broadcast.
struct PlayerQuitEvent {
    ORVANE_CORE_EVENT(PlayerQuitEvent, 0x4004);
    std::string name;
    std::optional<ChatComponent> quit_message;
    Uuid uuid;
};

// A chat line: broadcast as `format` when present, else "<name> message".
struct PlayerChatEvent {
    ORVANE_CORE_EVENT(PlayerChatEvent, 0x4005);
    std::string name;
    std::string message;
    std::optional<ChatComponent> format;
    Uuid uuid;
    bool cancelled = false;
};

// A chat line starting with "/"; `command` is dispatched unless cancelled.
struct PlayerCommandPreprocessEvent {
    ORVANE_CORE_EVENT(PlayerCommandPreprocessEvent, 0x4006);
    std::string name;
    std::string command;
    Uuid uuid;
    bool cancelled = false;
};

// A move the anticheat accepted. Cancelled: set back to `from`.
struct PlayerMoveEvent {
    ORVANE_CORE_EVENT(PlayerMoveEvent, 0x4007);
    Uuid uuid;
    Location from;  // the stored position
    Location to;    // the reported one
    bool cancelled = false;
};

struct BlockBreakEvent {
    ORVANE_CORE_EVENT(BlockBreakEvent, 0x4008);
    Uuid uuid;
    BlockPos pos;
    BlockState block;
    bool cancelled = false;
};

struct BlockPlaceEvent {
    ORVANE_CORE_EVENT(BlockPlaceEvent, 0x4009);
    Uuid uuid;
    BlockPos pos;      // where the block goes
    BlockPos against;  // the clicked block
    BlockState block;
    bool cancelled = false;
};

// A client's plug-in message; nothing is read back.
struct PluginMessageEvent {
    ORVANE_CORE_EVENT(PluginMessageEvent, 0x400A);
    std::string channel;
    std::vector<std::uint8_t> data;
    Uuid uuid;
    bool cancelled = false;
};

// Every tick, after the plug-in scheduler has run.
struct ServerTickEvent {
    ORVANE_CORE_EVENT(ServerTickEvent, 0x400B);
    std::uint64_t tick = 0;
};

struct PlayerInteractEntityEvent {
    ORVANE_CORE_EVENT(PlayerInteractEntityEvent, 0x400C);
    std::optional<std::string> npc_id;  // a plug-in NPC in the player's world
    Uuid uuid;
    std::int32_t entity_id = 0;
    bool attack = false;  // false for a use
    bool cancelled = false;
};

struct PlayerInteractEvent {
    ORVANE_CORE_EVENT(PlayerInteractEvent, 0x400D);
    std::optional<ItemStack> item;  // in hand
    std::optional<BlockPos> block;  // the clicked block
    Uuid uuid;
    bool right_click = false;
    bool cancelled = false;
    std::uint8_t face = 255;  // 0 to 5, 255 when no block face
};

struct InventoryClickEvent {
    ORVANE_CORE_EVENT(InventoryClickEvent, 0x400E);
    std::optional<ItemStack> item;  // as the client reported the clicked slot
    Uuid uuid;
    std::int16_t slot = 0;
    std::uint8_t window_id = 0;
    std::uint8_t button = 0;
    std::uint8_t mode = 0;
    bool cancelled = false;
};

struct InventoryCloseEvent {
    ORVANE_CORE_EVENT(InventoryCloseEvent, 0x400F);
    Uuid uuid;
    std::uint8_t window_id = 0;
};

// Damage about to be dealt; the record's `amount` applies when finite and above 0.
struct PlayerDamageEvent {
    ORVANE_CORE_EVENT(PlayerDamageEvent, 0x4010);
    Uuid uuid;            // the victim
    float amount = 0.0F;  // after armour and effects
    DamageCause cause = DamageCause::Melee;
    std::optional<Uuid> attacker;
    bool cancelled = false;
};

struct PlayerDeathEvent {
    ORVANE_CORE_EVENT(PlayerDeathEvent, 0x4011);
    std::optional<ChatComponent> death_message;
    Uuid uuid;
    std::optional<Uuid> killer;
    bool keep_inventory = false;
    DamageCause cause = DamageCause::Melee;  // of the fatal damage
};

// The player goes to `world` and `position` after the listeners.
struct PlayerRespawnEvent {
    ORVANE_CORE_EVENT(PlayerRespawnEvent, 0x4012);
    std::string world;
    Location position;
    Uuid uuid;
};

struct PlayerWorldChangeEvent {
    ORVANE_CORE_EVENT(PlayerWorldChangeEvent, 0x4013);
    std::string from_world;
    std::string to_world;
    Uuid uuid;
};

struct PlayerPickupItemEvent {
    ORVANE_CORE_EVENT(PlayerPickupItemEvent, 0x4014);
    ItemStack item;
    Uuid uuid;
    std::int32_t entity_id = 0;  // of the dropped item
    bool cancelled = false;
};

struct PlayerDropItemEvent {
    ORVANE_CORE_EVENT(PlayerDropItemEvent, 0x4015);
    ItemStack item;
    Uuid uuid;
    std::uint64_t slot = 0;  // window slot the item came from
    bool cancelled = false;
};

struct PlayerItemConsumeEvent {
    ORVANE_CORE_EVENT(PlayerItemConsumeEvent, 0x4016);
    std::optional<ItemStack> item;
    Uuid uuid;
    std::uint64_t slot = 0;
    bool cancelled = false;
};

struct PlayerShootBowEvent {
    ORVANE_CORE_EVENT(PlayerShootBowEvent, 0x4017);
    ItemStack bow;
    Uuid uuid;
    float force = 0.0F;
    bool cancelled = false;
};

// A riding player sneaks. Cancelled: stays mounted.
struct EntityDismountEvent {
    ORVANE_CORE_EVENT(EntityDismountEvent, 0x4018);
    bool cancelled = false;
    Uuid passenger;  // the player
    Uuid vehicle;
};

struct AnticheatViolationEvent {
    ORVANE_CORE_EVENT(AnticheatViolationEvent, 0x4019);
    std::string player_name;
    std::string check;  // display name in the server language
    std::string detail;
    Uuid uuid;
    double vl = 0.0;      // after this violation
    double max_vl = 0.0;  // the check's limit
    bool cancelled = false;
};

struct AnticheatPunishEvent {
    ORVANE_CORE_EVENT(AnticheatPunishEvent, 0x401A);
    std::string player_name;
    std::string check;
    std::string action;  // "kick" or "ban"
    Uuid uuid;
    double vl = 0.0;
    bool cancelled = false;
};

}  // namespace orvane::plugin
