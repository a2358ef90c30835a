// Chest, ender chest and plug-in chest windows: who has which container open,
// viewer sets and lid animations kept in step, contents refreshed for every
// viewer, windows closed when a chest disappears, and the inventory helpers
// the window code uses (cursor return, changed slots).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orvane/server/sim/context.hpp"

namespace orvane::server {

// The player's open container (through the one adapter over the player record).
std::optional<containers::OpenContainer> open_container_of(const ConnectedPlayer& player);
void set_player_open_container(SimContext& ctx, const PlayerPtr& player,
                               std::optional<containers::OpenContainer> container);

void broadcast_container_lid_state(SimContext& ctx, const containers::OpenContainer& container,
                                   bool opening);
void emit_container_lid_state(SimContext& ctx, const std::string& world, const types::BlockPos& pos,
                              std::int32_t block_id, std::uint32_t viewer_count,
                              std::optional<std::string_view> sound);
void flush_dirty_container_lids(SimContext& ctx);

void broadcast_chest_viewers(SimContext& ctx, const std::string& world, const types::BlockPos& pos,
                             const ContainerSlots& slots, std::optional<common::Uuid> leave_out);
std::size_t send_chest_snapshot_to_viewers(SimContext& ctx, const std::string& world,
                                           const types::BlockPos& pos, const ContainerSlots& slots,
                                           std::optional<common::Uuid> leave_out);
void flush_dirty_chest_viewers(SimContext& ctx);

ContainerRef chest_container_arc(SimContext& ctx, const std::string& world,
                                 const types::BlockPos& pos);
ContainerRef ender_chest_arc(SimContext& ctx, const common::Uuid& owner);

// Ender chests above this many stored are pruned when a player leaves.
inline constexpr std::size_t kEnderChestKeepLimit = 1024;
inline constexpr std::size_t kEnderChestPruneBatch = 256;
// On a player's disconnect, after he is unregistered: his ender chest goes when
// all 27 slots are empty; then, with more than 1024 stored, the ender chests of
// up to 256 owners who are not online go too (logged with owner and item count
// when they held anything). The number of ender chests removed.
std::size_t release_ender_chest_on_disconnect(SimContext& ctx, const common::Uuid& owner);

bool open_chest_gui_with_container(
    SimContext& ctx, const common::Uuid& player, std::uint8_t window_id,
    const types::ChatComponent& title, std::uint8_t rows,
    const std::vector<std::pair<std::size_t, types::ItemStack>>& items,
    std::optional<containers::OpenContainer> container);
// What ServerHandle::open_world_chest does: window 50 over the shared contents.
bool open_world_chest(SimContext& ctx, const common::Uuid& player, const std::string& world,
                      const types::BlockPos& pos, const types::ChatComponent& title);
bool open_ender_chest_at(SimContext& ctx, const common::Uuid& player,
                         std::optional<ChestKey> block);

void close_viewers_of_world_chest(SimContext& ctx, const std::string& world,
                                  const types::BlockPos& pos);
void close_viewers_of_world_containers(SimContext& ctx, const std::string& world);
// The plug-in interface's clear of a world's containers: closes the world chest
// windows of that world, then drops its chests' contents.
void clear_world_containers(SimContext& ctx, const std::string& world);
void evict_replaced_chest(SimContext& ctx, const std::string& world, const types::BlockPos& pos,
                          std::uint16_t old_state, std::uint16_t new_state);

// ServerHandle::close_window: the hook when set, else the plug-in interface's own.
void close_player_window(SimContext& ctx, const PlayerPtr& player, std::uint8_t window_id);

void return_cursor_item(SimContext& ctx, const PlayerPtr& player);
// Slot changes of the player window (window 0); a new held item goes to the world's other players.
void sync_player_slot_updates(
    SimContext& ctx, const PlayerPtr& player,
    const std::vector<std::pair<std::int16_t, std::optional<types::ItemStack>>>& changes,
    std::optional<std::optional<types::ItemStack>> new_held_item);

}  // namespace orvane::server
