// The plug-in interface's operations on the server state, callable by the
// server's own code as well as through ServerApi. Each takes the player record
// already looked up; ServerApi answers an offline player before calling.
#pragma once

#include <array>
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
#include "orvane/plugin/server_api.hpp"
#include "orvane/protocol/packets/play_clientbound.hpp"
#include "orvane/server/sim/context.hpp"

namespace orvane::server {
struct GameState;
}

namespace orvane::server::api {

// "Player {} is not online" / "玩家 {} 当前不在线", the id hyphenated and lower case.
common::Error offline_player_error(bool english, const common::Uuid& player);
// "Block Y coordinate {} is out of valid range (0..256)" or its Chinese form.
common::Error block_height_error(bool english, std::int32_t y);

// --- messages ---
// Logs "[Chat] <plain text>" (when not empty) and sends the line to everyone online.
void broadcast(ServerInner& server, const types::ChatComponent& text);
// Logs "[Console] <plain text>", also when empty.
void send_console_message(ServerInner& server, const types::ChatComponent& text);
void send_title(ConnectedPlayer& player, const std::optional<types::ChatComponent>& title,
                const std::optional<types::ChatComponent>& subtitle, std::int32_t fade_in,
                std::int32_t stay, std::int32_t fade_out);

// --- moving players ---
// x, y, z, yaw and pitch all finite.
bool is_finite_location(const types::Location& location);
// Moves the player inside his world: position, chunk view or tracking,
// passengers, the anticheat, the client and the other players.
void teleport_player(SimContext& ctx, const PlayerPtr& player, const types::Location& target);
void set_gamemode(SimContext& ctx, const PlayerPtr& player, types::GameMode mode);

// --- blocks ---
// False for y outside 0..255 or an unregistered world.
bool set_block_in(SimContext& ctx, std::string_view world, types::BlockPos pos,
                  types::BlockState state);
// The number of changes the world applied.
std::size_t set_blocks_batch(SimContext& ctx, std::string_view world,
                             std::span<const plugin::BlockChange> changes);
// The chunk's records sent block by block: a single change, or a tile-sensitive new block.
bool send_block_by_block(std::span<const types::BlockState> new_states);

// --- sounds and explosions ---
void play_sound(ConnectedPlayer& player, std::string_view sound, double x, double y, double z,
                float volume, float pitch);
void play_sound_world(ServerInner& server, std::string_view world, std::string_view sound, double x,
                      double y, double z, float volume, float pitch);
void spawn_particle(ServerInner& server, std::string_view world, std::int32_t particle, double x,
                    double y, double z, float offset_x, float offset_y, float offset_z, float speed,
                    std::int32_t count);
void spawn_explosion(ServerInner& server, std::string_view world, double x, double y, double z,
                     float radius, bool knockback);
void spawn_explosion_detailed(ServerInner& server, std::string_view world, double x, double y,
                              double z, float radius,
                              std::span<const types::BlockPos> affected_blocks,
                              std::span<const plugin::ExplosionKnockback> knockbacks);
// The motion an explosion of `radius` at (ex, ey, ez) gives a player standing
// at (px, py, pz); none when it is out of reach.
std::optional<std::array<double, 3>> explosion_knockback(double ex, double ey, double ez,
                                                         float radius, double px, double py,
                                                         double pz);

// --- worlds ---
common::Result<void> load_world(ServerInner& server, std::string_view name,
                                const std::filesystem::path& directory, std::string_view generator,
                                bool read_only);
bool unload_world(ServerInner& server, std::string_view name);
common::Result<void> save_world(ServerInner& server);

// --- inventories ---
void clear_inventory(SimContext& ctx, const PlayerPtr& player);
bool set_player_slot(SimContext& ctx, const PlayerPtr& player, std::uint32_t slot,
                     std::optional<types::ItemStack> item);
bool give_item(SimContext& ctx, const PlayerPtr& player, const types::ItemStack& item);
std::optional<types::ItemStack> take_matching_slot(SimContext& ctx, const PlayerPtr& player,
                                                   std::uint32_t slot, std::int16_t item_id,
                                                   std::int16_t damage, std::int8_t amount);
std::optional<types::ItemStack> consume_one_from_slot_if(SimContext& ctx, const PlayerPtr& player,
                                                         std::uint32_t slot, std::int16_t item_id,
                                                         bool check_damage, std::int16_t damage);
bool convert_one_item_in_slot(SimContext& ctx, const PlayerPtr& player, std::uint32_t slot,
                              std::int16_t expected_item_id, const types::ItemStack& new_item);
bool consume_items_atomic(SimContext& ctx, const PlayerPtr& player, std::int16_t item_id,
                          std::uint32_t amount);
std::optional<types::ItemStack> give_item_preferring_slot(SimContext& ctx, const PlayerPtr& player,
                                                          std::uint32_t preferred_slot,
                                                          const types::ItemStack& item);

// --- chest windows ---
// Ends the item use, clears the window when `window_id` is 0 or the open one,
// returns the cursor item and tells the client, in every case.
void close_window(SimContext& ctx, const PlayerPtr& player, std::uint8_t window_id);
bool update_chest_gui(SimContext& ctx, const PlayerPtr& player, std::uint8_t window_id,
                      std::uint8_t rows, std::span<const plugin::ChestSlot> items);
std::optional<types::ItemStack> deposit_to_chest(SimContext& ctx, const std::string& world,
                                                 types::BlockPos pos, const types::ItemStack& item);
std::optional<types::ItemStack> deposit_to_ender_chest(SimContext& ctx, const common::Uuid& owner,
                                                       const types::ItemStack& item);
void clear_player_ender_chest(SimContext& ctx, const common::Uuid& owner);

// --- visibility and skins ---
// Sets the flag, then shows the metadata to all and the armour (or none) to the others.
void set_invisible(ServerInner& server, const PlayerPtr& player, bool invisible);
// False only for a viewer equal to the target; pairs of offline players are kept.
bool set_player_hidden(ServerInner& server, const common::Uuid& viewer, const common::Uuid& target,
                       bool hidden);
void set_players_hidden_batch(ServerInner& server, const common::Uuid& viewer,
                              std::span<const common::Uuid> targets, bool hidden);
std::optional<plugin::PlayerSkin> get_player_skin(const ConnectedPlayer& player);

// --- health, effects and velocity ---
// Non-finite health becomes 20; health 0 marks the player dead without the death pipeline.
void set_health(ServerInner& server, ConnectedPlayer& player, float health, std::int32_t food);
float get_player_absorption(const ConnectedPlayer& player);
// A duration of 0 or less removes the effect.
void add_potion_effect(ServerInner& server, ConnectedPlayer& player, std::int8_t effect,
                       std::int8_t amplifier, std::int32_t duration);
// `duration` above 0. True when the effect replaced a weaker or shorter one, or none.
bool add_potion_effect_if_stronger(ServerInner& server, ConnectedPlayer& player, std::int8_t effect,
                                   std::int8_t amplifier, std::int32_t duration);
std::optional<plugin::PotionEffectState> get_player_potion_effect(const ServerInner& server,
                                                                  const ConnectedPlayer& player,
                                                                  std::int8_t effect);
// Sends the removal whether or not the effect was active.
void remove_potion_effect(ServerInner& server, ConnectedPlayer& player, std::int8_t effect);
void clear_potion_effects(ServerInner& server, ConnectedPlayer& player);
// The player's "generic.movementSpeed" with the speed, slowness and sprint
// modifiers as the 1.8 client keeps them; the client replaces its whole list
// with what it receives.
protocol::packets::play::clientbound::EntityProperties movement_speed_properties(
    std::int32_t entity_id, std::optional<std::int8_t> speed, std::optional<std::int8_t> slowness,
    bool sprinting);
bool changes_movement_speed(std::int8_t effect);
// Sends the property to the player itself, from its effects still running at `now`.
void send_movement_speed(ConnectedPlayer& player, std::uint64_t now);
// Ignores a non-finite component.
void apply_velocity_with_grace(ServerInner& server, ConnectedPlayer& player, double x, double y,
                               double z, std::uint32_t extra_grace_ticks);

// --- sidebar and tab-list teams (texts cut for clients up to protocol 340) ---
void set_sidebar_scoreboard(ConnectedPlayer& player, std::string_view title,
                            std::span<const std::string> lines);
void clear_sidebar_scoreboard(ConnectedPlayer& player);
void set_tablist_team(ConnectedPlayer& viewer, std::string_view team, std::string_view member,
                      std::string_view prefix, std::string_view suffix, std::uint8_t color,
                      bool see_invisible_teammates);
void remove_tablist_team_entry(ConnectedPlayer& viewer, std::string_view team,
                               std::string_view member);

// --- NPCs and holograms ---
types::EntityId spawn_npc(ServerInner& server, GameState& game, types::NpcSpec npc);
void despawn_npc(ServerInner& server, GameState& game, types::EntityId id);
void update_npc_look(ServerInner& server, GameState& game, types::EntityId id, float yaw,
                     float pitch);
// One id per line, top line first; the last line stands at the given y.
std::vector<types::EntityId> spawn_hologram(ServerInner& server, GameState& game,
                                            types::HologramSpec hologram);
void update_hologram(ServerInner& server, GameState& game, std::span<const types::EntityId> ids,
                     std::span<const std::string> texts);
void despawn_hologram(GameState& game, std::span<const types::EntityId> ids);

// --- mobs, objects, dropped items and arrows ---
// A non-finite location or velocity spawns or moves nothing (id 0).
types::EntityId spawn_mob(ServerInner& server, GameState& game, std::string_view world,
                          std::uint8_t mob_type, const types::Location& location,
                          std::optional<std::string> custom_name);
types::EntityId spawn_object(ServerInner& server, GameState& game, std::string_view world,
                             std::uint8_t object_type, const types::Location& location, double vx,
                             double vy, double vz, std::int32_t data);
// Items, not stacks; 0 for a negative or non-finite radius.
std::uint32_t count_dropped_items_near(const GameState& game, std::string_view world,
                                       const types::Location& centre, double radius,
                                       std::int16_t item_id);
// Any kind of world entity, in the world it is recorded in.
void despawn_entity(ServerInner& server, GameState& game, types::EntityId id);
void move_entity(ServerInner& server, GameState& game, std::string_view world, types::EntityId id,
                 const types::Location& to, const std::optional<plugin::Velocity>& velocity);
void set_entity_velocity(ServerInner& server, GameState& game, std::string_view world,
                         types::EntityId id, double x, double y, double z);
void update_mob_name(ServerInner& server, GameState& game, std::string_view world,
                     types::EntityId id, std::string name);
std::optional<types::Location> get_entity_location(const ServerInner& server, const GameState& game,
                                                   std::string_view world, types::EntityId id);

// --- passengers ---
// False for one player as both, an offline player, two worlds or a riding vehicle.
bool set_passenger(ServerInner& server, GameState& game, const common::Uuid& vehicle,
                   const common::Uuid& passenger);
std::optional<common::Uuid> eject_passenger(GameState& game, const common::Uuid& vehicle);

}  // namespace orvane::server::api
