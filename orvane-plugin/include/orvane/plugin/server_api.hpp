// The server as plug-ins see it: `ServerHandle`, the interface of server
// operations every plug-in receives in its context, and `PlayerSnapshot`, the
// plain copy of one online player that its lookups return.
//
// The server implements the interface; built-in plug-ins and plug-in libraries
// call the same implementation through the same table, so the order of the
// operations below is part of the library interface. Never reorder them; add
// new operations only at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvane/common/error.hpp"
#include "orvane/common/ip.hpp"
#include "orvane/common/uuid.hpp"
#include "orvane/plugin/events/core.hpp"  // DamageCause, SocketAddress
#include "orvane/plugin/plugin.hpp"
#include "orvane/types/chat.hpp"
#include "orvane/types/config/server_config.hpp"
#include "orvane/types/game.hpp"
#include "orvane/types/i18n.hpp"
#include "orvane/types/item.hpp"
#include "orvane/types/npc.hpp"
#include "orvane/types/position.hpp"

namespace orvane::plugin {

using common::Uuid;

// A copy of one online player's public state; owns its texts and holds no
// reference into the server.
struct PlayerSnapshot {
    std::string name;
    Uuid uuid;
    // This and game_mode below have no initialiser here, so their starting value comes from their
    // own type or from how the snapshot is constructed; the numeric and bool fields carry their
    // defaults with them.
    types::EntityId entity_id;
    std::string world;
    types::Location location;
    SocketAddress address;  // the proxy-forwarded one for a player behind BungeeCord
    // Health counts half hearts, so the default of 20 is ten full hearts; 7.0 would be three and a
    // half.
    float health = 20.0F;
    std::int32_t food_level = 20;
    types::GameMode game_mode;
    std::uint8_t held_slot = 0;  // selected hotbar slot, 0 to 8
    std::int32_t ping_ms = 0;
    std::int32_t protocol_version = 0;
    std::string version_name;
    bool invisible = false;
    bool bungee_forwarded = false;  // identity came from a trusted BungeeCord proxy
};

// One (slot number, item) pair of a plug-in chest window.
struct ChestSlot {
    std::uint32_t slot = 0;
    // Held directly, not in an optional as in set_player_slot, so the pair has no "no item" state
    // beyond what ItemStack itself can express.
    types::ItemStack item;
};

// A block change of a batch write.
struct BlockChange {
    // Carries no world: set_blocks_batch names one world for the whole span, so changes for two
    // worlds need two batches.
    types::BlockPos pos;
    types::BlockState state;
};

// The knockback one player gets from a detailed explosion.
struct ExplosionKnockback {
    Uuid player;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    std::uint32_t grace_ticks = 0;  // extra anticheat grace
};

// A motion vector that starts at zero. move_entity takes it in an optional, where an engaged zero
// vector and nullopt are different arguments; the other velocity operations take three separate
// doubles.
struct Velocity {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// A player's active potion effect.
struct PotionEffectState {
    std::uint8_t amplifier = 0;
    // At the usual 20 ticks a second, 600 means 30 seconds left. The operations that add an effect
    // take a signed 32-bit duration, so a copied value needs a conversion.
    std::uint32_t remaining_ticks = 0;
};

// A player's skin texture property.
struct PlayerSkin {
    std::string value;
    // May be absent, while set_player_skin takes a plain string_view. Code that reads a skin and
    // applies it again must handle nullopt before it dereferences this.
    std::optional<std::string> signature;
};

// Operations a plug-in may call on the server, from any thread. Errors are
// values with a single message; none of the operations throws to its caller.
class ServerHandle {
public:
    // Virtual, so deleting an implementation through a ServerHandle pointer runs the derived
    // destructor. It also takes part in the table: the numbering starts after it, and moving it
    // between the operations would shift their entries.
    virtual ~ServerHandle() = default;

    // -- server information, players and messages
    virtual std::string server_version() const = 0;                  // 1
    // Returned by value, so each call builds a whole ServerConfig for the caller. Keep the result
    // in a local when several settings are needed.
    virtual types::config::ServerConfig config() const = 0;          // 2
    virtual types::ServerLanguage language() const = 0;              // 3
    // The vector is a picture of one moment. A listed player may have left before the next call,
    // so keep the uuid, and expect later operations on it to find nobody.
    virtual std::vector<PlayerSnapshot> online_players() const = 0;  // 4
    // A separate call from online_players, so the two numbers may differ when a player joins or
    // leaves in between. Use the size of the vector when the count must match a list already held.
    virtual std::size_t online_player_count() const = 0;             // 5
    virtual std::vector<PlayerSnapshot> online_players_in_world(
        std::string_view world) const = 0;                                                      // 6
    // Test the optional before use; nullopt is the one way this lookup reports that it has no
    // player to return.
    virtual std::optional<PlayerSnapshot> get_player(const Uuid& player) const = 0;             // 7
    virtual std::optional<PlayerSnapshot> get_player_by_name(std::string_view name) const = 0;  // 8
    // Operations that return Result carry the reason for a failure, those that return bool give
    // just yes or no, and the void ones tell the caller nothing. Choose how to handle a departed
    // player accordingly.
    virtual common::Result<void> send_message(const Uuid& player,
                                              const types::ChatComponent& text) = 0;  // 9
    virtual common::Result<void> send_action_bar(const Uuid& player,
                                                 const types::ChatComponent& text) = 0;  // 10
    // Title and subtitle are optional on their own, and nullopt is a different argument from a
    // component without text. The three times share one type, so a swapped order compiles: fade
    // in, stay, fade out.
    virtual common::Result<void> send_title(const Uuid& player,
                                            const std::optional<types::ChatComponent>& title,
                                            const std::optional<types::ChatComponent>& subtitle,
                                            std::int32_t fade_in, std::int32_t stay,
                                            std::int32_t fade_out) = 0;  // 11
    virtual void broadcast(const types::ChatComponent& text) = 0;        // 12
    virtual common::Result<void> kick_player(const Uuid& player,
                                             const types::ChatComponent& reason) = 0;  // 13
    // Has no world parameter; transfer_player_world is the operation that names the world to move
    // to.
    virtual common::Result<void> teleport_player(const Uuid& player,
                                                 const types::Location& target) = 0;          // 14
    virtual common::Result<void> set_gamemode(const Uuid& player, types::GameMode mode) = 0;  // 15
    // The payload is raw bytes whose length comes from the span, so zero bytes inside it are
    // ordinary data. The span and the channel view only borrow their memory, which the caller must
    // keep valid during the call.
    virtual common::Result<void> send_plugin_message(
        const Uuid& player, std::string_view channel,
        std::span<const std::uint8_t> payload) = 0;  // 16

    // -- blocks, time and worlds
    virtual common::Result<types::BlockState> get_block(types::BlockPos pos) const = 0;        // 17
    // Reports errors through Result and names no world. set_block_in takes a world but answers
    // with a bool, so moving from one to the other loses the error message.
    virtual common::Result<void> set_block(types::BlockPos pos, types::BlockState state) = 0;  // 18
    virtual std::int64_t world_time() const = 0;                                               // 19
    // A Minecraft day has 24000 ticks: 0 is morning, 6000 noon and 18000 midnight.
    virtual void set_world_time(std::int64_t time_of_day) = 0;                                 // 20
    // Ticks per second, with 20 as the normal rate, which leaves 50 ms for a tick; a value of 10
    // means that ticks take about 100 ms on average.
    virtual double tps() const = 0;                                                            // 21
    virtual common::Result<void> save_world() = 0;                                             // 22
    // Returns nothing, so the caller cannot learn from it whether or when the shutdown begins.
    // Code after the call must still be fit to run.
    virtual void request_shutdown() = 0;                                                       // 23
    virtual std::vector<PluginMetadata> loaded_plugins() const = 0;                            // 24
    virtual void send_console_message(const types::ChatComponent& text) = 0;                   // 25
    virtual std::vector<std::string> world_names() const = 0;                                  // 26
    virtual std::optional<std::string> player_world(const Uuid& player) const = 0;             // 27
    // A string literal converts to all three parameter types, so literals in the wrong order still
    // compile: name first, then directory, then generator.
    virtual common::Result<void> load_world(std::string_view name,
                                            const std::filesystem::path& directory,
                                            std::string_view generator) = 0;  // 28
    // Takes the same arguments as load_world, so the choice between the two shows only in the name
    // at the call site.
    virtual common::Result<void> load_world_readonly(std::string_view name,
                                                     const std::filesystem::path& directory,
                                                     std::string_view generator) = 0;  // 29
    virtual bool unload_world(std::string_view name) = 0;                              // 30
    // The target location applies to the named world, not to the one the player is leaving. A
    // false result must be checked before acting as if the player had arrived.
    virtual bool transfer_player_world(const Uuid& player, std::string_view world,
                                       const types::Location& target) = 0;  // 31
    // Returns a plain BlockState, unlike get_block with its Result. The return type has no
    // separate error state, so check the name against world_names first when it may be wrong.
    virtual types::BlockState get_block_in(std::string_view world,
                                           types::BlockPos pos) const = 0;  // 32
    virtual bool set_block_in(std::string_view world, types::BlockPos pos,
                              types::BlockState state) = 0;  // 33
    // The result is one count for the whole batch. It can be compared with changes.size(), but it
    // cannot tell which entries were counted.
    virtual std::size_t set_blocks_batch(std::string_view world,
                                         std::span<const BlockChange> changes) = 0;  // 34

    // -- inventories
    virtual bool set_player_slot(const Uuid& player, std::uint32_t slot,
                                 std::optional<types::ItemStack> item) = 0;  // 35
    // There is one absent state, so nullopt alone does not separate an empty slot from a player
    // who is gone; get_player can answer the second question.
    virtual std::optional<types::ItemStack> get_player_slot(const Uuid& player,
                                                            std::uint32_t slot) const = 0;  // 36
    // The elements are optional, so a position without an item can still be present in the vector.
    // Check the size before indexing, as the type promises no length.
    virtual std::vector<std::optional<types::ItemStack>> get_player_inventory(
        const Uuid& player) const = 0;                                             // 37
    virtual void clear_inventory(const Uuid& player) = 0;                          // 38
    virtual bool give_item(const Uuid& player, const types::ItemStack& item) = 0;  // 39
    virtual std::optional<types::ItemStack> get_player_cursor_item(
        const Uuid& player) const = 0;  // 40
    // Match and removal are one operation. With get_player_slot followed by set_player_slot,
    // another thread could change the slot in between and its change would be overwritten. The
    // amount is a signed byte, so 127 is the largest value it can carry.
    virtual std::optional<types::ItemStack> take_matching_slot(const Uuid& player,
                                                               std::uint32_t slot,
                                                               std::int16_t item_id,
                                                               std::int16_t damage,
                                                               std::int8_t amount) = 0;  // 41
    // The separate check_damage flag lets a caller match on the item id alone; the damage argument
    // must still be supplied.
    virtual std::optional<types::ItemStack> consume_one_from_slot_if(
        const Uuid& player, std::uint32_t slot, std::int16_t item_id, bool check_damage,
        std::int16_t damage) = 0;  // 42
    // The expected id guards against a slot whose content has changed since the caller last looked
    // at it; a false result has to be handled as "not converted".
    virtual bool convert_one_item_in_slot(const Uuid& player, std::uint32_t slot,
                                          std::int16_t expected_item_id,
                                          types::ItemStack new_item) = 0;  // 43
    // The amount is 32 bits wide and may exceed one stack: 100 items need at least two stacks of
    // 64. The bool has no room for a partial count.
    virtual bool consume_items_atomic(const Uuid& player, std::int16_t item_id,
                                      std::uint32_t amount) = 0;  // 44
    // A stack may come back, unlike the plain bool of give_item. Look at the result before
    // treating the whole item as delivered.
    virtual std::optional<types::ItemStack> give_item_preferring_slot(
        const Uuid& player, std::uint32_t preferred_slot, types::ItemStack item) = 0;  // 45

    // -- chest windows
    virtual bool open_chest_gui(const Uuid& player, std::uint8_t window_id,
                                const types::ChatComponent& title, std::uint8_t rows,
                                std::span<const ChestSlot> items) = 0;  // 46
    // Takes no title, so a new title needs open_chest_gui again. Pass the window_id and rows the
    // window was opened with. A chest row has nine slots, so three rows span slots 0 to 26 and six
    // rows 0 to 53.
    virtual bool update_chest_gui(const Uuid& player, std::uint8_t window_id, std::uint8_t rows,
                                  std::span<const ChestSlot> items) = 0;        // 47
    virtual void close_window(const Uuid& player, std::uint8_t window_id) = 0;  // 48

    // -- health, visibility, effects
    virtual void set_health(const Uuid& player, float health, std::int32_t food) = 0;  // 49
    virtual float get_player_absorption(const Uuid& player) const = 0;                 // 50
    // The damage decision: 0 nothing applied, 1 inside the hurt frames, 2 a fresh hit.
    virtual std::uint8_t damage_player(const Uuid& victim, float amount,
                                       std::optional<Uuid> attacker,
                                       DamageCause cause) = 0;                                // 51
    // Takes no grace period; apply_velocity_with_grace is the variant with extra anticheat ticks.
    virtual void apply_velocity(const Uuid& player, double x, double y, double z) = 0;        // 52
    // Names no viewer, in contrast to set_player_hidden, which concerns one viewer and one target.
    virtual void set_invisible(const Uuid& player, bool invisible) = 0;                       // 53
    // Viewer and target have the same type, so swapped arguments compile and reverse who stops
    // seeing whom. Hiding two players from each other takes two calls.
    virtual bool set_player_hidden(const Uuid& viewer, const Uuid& target, bool hidden) = 0;  // 54
    // One flag covers all targets, so hiding some and showing others needs two calls. No result
    // reports on single targets.
    virtual void set_players_hidden_batch(const Uuid& viewer, std::span<const Uuid> targets,
                                          bool hidden) = 0;  // 55
    // The amplifier is zero-based, so 1 asks for level II. At 20 ticks a second, a duration of 200
    // lasts 10 seconds.
    virtual void add_potion_effect(const Uuid& player, std::int8_t effect, std::int8_t amplifier,
                                   std::int32_t duration_ticks) = 0;  // 56
    virtual std::optional<PotionEffectState> get_player_potion_effect(
        const Uuid& player, std::int8_t effect) const = 0;  // 57
    // Comparison and change are one operation. Reading with get_player_potion_effect and then
    // adding would leave a gap in which another thread could apply a stronger effect.
    virtual bool add_potion_effect_if_stronger(const Uuid& player, std::int8_t effect,
                                               std::int8_t amplifier,
                                               std::int32_t duration_ticks) = 0;    // 58
    virtual void remove_potion_effect(const Uuid& player, std::int8_t effect) = 0;  // 59

    // -- sounds, particles, explosions
    virtual void play_sound(const Uuid& player, std::string_view sound, double x, double y,
                            double z, float volume, float pitch) = 0;  // 60
    // World and sound are neighbouring string views, so swapping them compiles. play_sound takes a
    // player in the first place instead.
    virtual void play_sound_world(std::string_view world, std::string_view sound, double x,
                                  double y, double z, float volume, float pitch) = 0;  // 61
    virtual void spawn_particle(std::string_view world, std::int32_t particle, double x, double y,
                                double z, float offset_x, float offset_y, float offset_z,
                                float speed, std::int32_t count) = 0;  // 62
    virtual void spawn_explosion(std::string_view world, double x, double y, double z, float radius,
                                 bool knockback) = 0;  // 63
    // Here the caller supplies the affected blocks and a push for each listed player, where
    // spawn_explosion has just a knockback switch. Both spans are borrowed and must stay valid
    // during the call.
    virtual void spawn_explosion_detailed(
        std::string_view world, double x, double y, double z, float radius,
        std::span<const types::BlockPos> affected_blocks,
        std::span<const ExplosionKnockback> knockbacks) = 0;                          // 64
    virtual void set_compass_target(const Uuid& player, types::BlockPos target) = 0;  // 65
    virtual bool is_player_sneaking(const Uuid& player) const = 0;                    // 66

    // -- scoreboard and tab list
    virtual void set_sidebar_scoreboard(const Uuid& player, std::string_view title,
                                        std::span<const std::string> lines) = 0;  // 67
    virtual void clear_sidebar_scoreboard(const Uuid& player) = 0;                // 68
    // The viewer comes first because the team is set for one player's tab list; showing it to ten
    // players takes ten calls. The four texts share one type, so their order needs care.
    virtual void set_tablist_team(const Uuid& viewer, std::string_view team,
                                  std::string_view member, std::string_view prefix,
                                  std::string_view suffix, std::uint8_t color) = 0;  // 69
    // Operation 69 with one more flag. Adding the flag to that operation instead would break
    // libraries built against its present signature.
    virtual void set_tablist_team_ex(const Uuid& viewer, std::string_view team,
                                     std::string_view member, std::string_view prefix,
                                     std::string_view suffix, std::uint8_t color,
                                     bool see_invisible_teammates) = 0;  // 70
    virtual void remove_tablist_team_entry(const Uuid& viewer, std::string_view team,
                                           std::string_view member) = 0;  // 71
    virtual void set_tablist_header_footer(const Uuid& player, const types::ChatComponent& header,
                                           const types::ChatComponent& footer) = 0;  // 72

    // -- passengers
    virtual bool set_passenger(const Uuid& vehicle, const Uuid& passenger) = 0;  // 73
    // Returns the passenger's id, so the caller need not call get_passenger first and risk a
    // change in between.
    virtual std::optional<Uuid> eject_passenger(const Uuid& vehicle) = 0;        // 74
    virtual std::optional<Uuid> get_passenger(const Uuid& vehicle) const = 0;    // 75
    // The inverse of get_passenger: if A carries B, get_passenger(A) gives B and get_vehicle(B)
    // gives A.
    virtual std::optional<Uuid> get_vehicle(const Uuid& passenger) const = 0;    // 76

    // -- containers
    virtual std::optional<types::ItemStack> deposit_to_chest(std::string_view world,
                                                             types::BlockPos pos,
                                                             types::ItemStack item) = 0;  // 77
    // Addressed by player and not by world and position, since an ender chest's content belongs to
    // the player. As with deposit_to_chest, check whether a stack comes back.
    virtual std::optional<types::ItemStack> deposit_to_ender_chest(
        const Uuid& player,
        types::ItemStack item) = 0;  // 78
    virtual bool open_world_chest(const Uuid& player, std::string_view world,
                                  types::BlockPos pos) = 0;           // 79
    virtual bool open_ender_chest(const Uuid& player) = 0;            // 80
    virtual void clear_world_containers(std::string_view world) = 0;  // 81
    // Separate from clear_world_containers, which takes a world and no player; a full reset of a
    // game needs both.
    virtual void clear_player_ender_chest(const Uuid& player) = 0;    // 82

    // -- NPCs and holograms
    virtual types::EntityId spawn_npc(types::NpcSpec npc) = 0;                              // 83
    // Takes the id that spawn_npc returned, and no world, unlike despawn_entity.
    virtual void despawn_npc(types::EntityId npc) = 0;                                      // 84
    virtual void update_npc_look(types::EntityId npc, float yaw, float pitch) = 0;          // 85
    // One hologram yields a list of entity ids. Keep the whole list in order, because
    // update_hologram and despawn_hologram work on these ids and there is no single handle for the
    // group.
    virtual std::vector<types::EntityId> spawn_hologram(types::HologramSpec hologram) = 0;  // 86
    // Two parallel spans: texts[0] belongs to lines[0], and so on. Pass equal lengths; a hologram
    // that needs more lines than it has ids for must be spawned anew.
    virtual void update_hologram(std::span<const types::EntityId> lines,
                                 std::span<const std::string> texts) = 0;       // 87
    // Pass every id from spawn_hologram; an id left out is a line this call was not asked to
    // remove.
    virtual void despawn_hologram(std::span<const types::EntityId> lines) = 0;  // 88

    // -- world entities
    virtual types::EntityId spawn_dropped_item(std::string_view world,
                                               const types::Location& location,
                                               types::ItemStack item) = 0;  // 89
    virtual std::uint32_t count_dropped_items_near(std::string_view world,
                                                   const types::Location& centre, double radius,
                                                   std::int16_t item_id) const = 0;   // 90
    virtual void despawn_dropped_items_in_world(std::string_view world) = 0;          // 91
    virtual void despawn_world_arrows(std::string_view world) = 0;                    // 92
    virtual void despawn_entity(std::string_view world, types::EntityId entity) = 0;  // 93
    virtual types::EntityId spawn_mob(std::string_view world, std::uint8_t mob_type,
                                      const types::Location& location,
                                      std::optional<std::string> custom_name) = 0;  // 94
    virtual types::EntityId spawn_object(std::string_view world, std::uint8_t object_type,
                                         const types::Location& location, double velocity_x,
                                         double velocity_y, double velocity_z,
                                         std::int32_t data) = 0;  // 95
    // A nullopt velocity is not the same as Velocity{}, which explicitly gives zero motion on all
    // three axes.
    virtual void move_entity(std::string_view world, types::EntityId entity,
                             const types::Location& location,
                             std::optional<Velocity> velocity) = 0;  // 96
    virtual void set_entity_velocity(std::string_view world, types::EntityId entity, double x,
                                     double y, double z) = 0;  // 97
    // Takes a plain string, while spawn_mob takes an optional name, so "no name" cannot be passed
    // here as nullopt.
    virtual void update_mob_name(std::string_view world, types::EntityId entity,
                                 std::string name) = 0;  // 98
    // Takes the id as a bare std::int32_t where the neighbouring operations use types::EntityId,
    // so the compiler does not check that the number is an entity id.
    virtual void send_entity_status(std::string_view world, std::int32_t entity_id,
                                    std::int8_t status) = 0;  // 99
    virtual std::optional<types::Location> get_entity_location(
        std::string_view world, types::EntityId entity) const = 0;  // 100

    // -- client versions and anticheat
    virtual std::optional<std::int32_t> player_protocol_version(
        const Uuid& player) const = 0;                                                     // 101
    virtual std::optional<std::string> player_version_name(const Uuid& player) const = 0;  // 102
    virtual void anticheat_exempt_ticks(const Uuid& player, std::uint32_t ticks) = 0;      // 103
    // Narrower than anticheat_exempt_ticks, as it concerns movement alone. At 20 ticks a second,
    // 40 ticks give two seconds.
    virtual void anticheat_movement_exempt_ticks(const Uuid& player,
                                                 std::uint32_t ticks) = 0;  // 104
    virtual void notify_block_placed_for_anticheat(
        std::string_view world,
        std::span<const types::BlockPos> blocks) = 0;  // 105
    // Takes a knockback vector but is separate from apply_velocity, so do not rely on it to move
    // the player.
    virtual void anticheat_register_knockback(const Uuid& player, double x, double y,
                                              double z) = 0;  // 106
    virtual void apply_velocity_with_grace(const Uuid& player, double x, double y, double z,
                                           std::uint32_t extra_grace_ticks) = 0;  // 107
    virtual void clear_potion_effects(const Uuid& player) = 0;                    // 108

    // -- world spawn and skins
    virtual std::optional<types::Location> world_spawn_location(
        std::string_view world) const = 0;  // 109
    virtual void set_world_spawn_location(std::string_view world,
                                          const types::Location& location) = 0;  // 110
    // Both texts are required and share one type: value first, then signature.
    virtual bool set_player_skin(const Uuid& player, std::string_view value,
                                 std::string_view signature) = 0;                     // 111
    virtual bool clear_player_skin(const Uuid& player) = 0;                           // 112
    virtual std::optional<PlayerSkin> get_player_skin(const Uuid& player) const = 0;  // 113

protected:
    // Needed because declaring the copy constructor below suppresses the implicit default
    // constructor, which derived classes call.
    ServerHandle() = default;
    ServerHandle(const ServerHandle&) = default;
    // Protected so that outside code cannot assign through two ServerHandle references, which
    // would copy the base part and leave the derived state behind.
    ServerHandle& operator=(const ServerHandle&) = default;
};

}  // namespace orvane::plugin
