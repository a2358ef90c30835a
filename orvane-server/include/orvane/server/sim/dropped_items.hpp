// Dropped items: creation, the per-world index, the drop limits, and the
// tick phase that moves them, merges neighbouring stacks, hands them to
// players walking over them and removes them when they age out.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "orvane/server/sim/world_sim.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::server {

inline constexpr std::uint32_t kItemMaxAge = 6000;
inline constexpr double kItemFallOutY = -64.0;
inline constexpr std::size_t kMaxDroppedItemsServer = 511;  // a new drop is refused above this
inline constexpr std::size_t kMaxDroppedItemsWorld = 255;
inline constexpr double kItemMergeHorizontalSq = 2.25;  // 1.5 blocks
inline constexpr double kItemMergeVertical = 1.0;
inline constexpr double kItemPickupHorizontal = 1.65;
inline constexpr double kItemPickupBelow = 0.75;
inline constexpr double kItemPickupAbove = 2.1;
inline constexpr std::int32_t kCollectRespawnBelowProtocol = types::versions::v1_11;

// Creates the item, indexes it and shows it to the viewers of its chunk.
types::EntityId spawn_dropped_item_with_delay(WorldSimContext& ctx, const std::string& world,
                                              const types::Location& location,
                                              types::ItemStack item, std::uint16_t pickup_delay,
                                              double vx, double vy, double vz);

void index_dropped_item_insert(DroppedItemIndex& index, const std::string& world,
                               types::EntityId id);
void index_dropped_item_remove(DroppedItemIndex& index, const std::string& world,
                               types::EntityId id);
// Ids in the world's set (0 without a set).
std::size_t indexed_dropped_item_count(const DroppedItemIndex& index, const std::string& world);

// Removes every dropped item (and the index set) and every arrow of a world,
// telling the viewers; the plug-in interface's world-wide despawns. The number removed.
std::size_t despawn_dropped_items_in_world(WorldSimContext& ctx, const std::string& world);
std::size_t despawn_world_arrows(WorldSimContext& ctx, const std::string& world);

// Asked before every player drop: the server-wide and per-world limits,
// then one token of the player's drop bucket.
bool can_player_drop_item(WorldSimContext& ctx, ConnectedPlayer& player, const std::string& world);

// Whether a block change counts as a break for the anticheat's record.
bool should_record_block_break(std::uint16_t old_state, std::uint16_t new_state);

// The dropped-item phase of the tick loop: movement, merging every fourth
// tick, pickup.
void tick_dropped_items_with_snapshot(WorldSimContext& ctx, std::uint64_t tick,
                                      std::span<const PlayerPtr> snapshot);

}  // namespace orvane::server
