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
#include "orvane/server/sim/context.hpp"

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

}  // namespace orvane::server::api
