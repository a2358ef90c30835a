// What other players see of a player's body: one movement update per tick to
// its trackers, and swing, metadata and equipment sent at once the first time
// they change in a tick, the latest state of further changes at the end of it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "orvane/server/tracking/context.hpp"

namespace orvane::server {

// Every 200th position update is an absolute teleport.
inline constexpr std::uint32_t kMovementTeleportPeriod = 200;

void record_player_swing(const TrackingContext& ctx, ConnectedPlayer& player,
                         const std::string& world);
void record_player_metadata_change(const TrackingContext& ctx, ConnectedPlayer& player,
                                   const std::string& world);
// slot: 0 hand, 1 boots, 2 leggings, 3 chestplate, 4 helmet.
void record_player_equipment_change(const TrackingContext& ctx, ConnectedPlayer& player,
                                    const std::string& world, std::int16_t slot,
                                    std::optional<types::ItemStack> item);

void start_active_item_use(const TrackingContext& ctx, ConnectedPlayer& player, ActiveItemUse use);
std::optional<ActiveItemUse> clear_active_item_use(const TrackingContext& ctx,
                                                   ConnectedPlayer& player);

void flush_dirty_player_visuals_with_snapshot(
    const TrackingContext& ctx, std::span<const std::shared_ptr<ConnectedPlayer>> players);
void flush_dirty_player_movements_with_snapshot(
    const TrackingContext& ctx, std::span<const std::shared_ptr<ConnectedPlayer>> players);
// Sends each viewer whose full queue lost some of a tracked player's state
// (`note_missed_state`) that state as it stands now, once its queue has room;
// what still meets a full queue, or changed as it went, waits for the next tick.
void resend_missed_state_with_snapshot(const TrackingContext& ctx,
                                       std::span<const std::shared_ptr<ConnectedPlayer>> players);

// The viewers of this protocol get the movement pass's typed packets, as the
// viewers whose frames fail do; none when negative. Only tests set it.
inline std::atomic<std::int32_t> unframed_movement_protocol{-1};

}  // namespace orvane::server
