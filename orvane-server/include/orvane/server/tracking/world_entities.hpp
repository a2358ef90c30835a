// Which world entities each viewer's client has spawned: chunk-based
// visibility (NPCs also by distance, 48 blocks to spawn, 56 to keep), the
// spawn and destroy packets that keep a client in line, and the broadcasts
// that creators, movers and removers of world entities call.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "orvane/server/tracking/context.hpp"

namespace orvane::server {

inline constexpr double kNpcSpawnRadiusSq = 48.0 * 48.0;
inline constexpr double kNpcKeepRadiusSq = 56.0 * 56.0;

// Caller holds viewer.tracking_lock and passes copies of the viewer's loaded
// chunks and position.
void sync_viewer_world_entities_locked(const TrackingContext& ctx, ConnectedPlayer& viewer,
                                       const std::string& world, const ChunkSet& loaded_chunks,
                                       const types::Location& position);

// The stand-alone resync for one viewer: takes its tracking_lock itself.
void send_world_entities_to(const TrackingContext& ctx, ConnectedPlayer& viewer,
                            const std::string& world);

// Right after a new world entity (not an NPC) was inserted into its registry.
void broadcast_spawn_world_entity(const TrackingContext& ctx, const std::string& world,
                                  types::EntityId id, std::int32_t chunk_x, std::int32_t chunk_z,
                                  std::span<const PlayClientbound> packets);

// A world entity moved into another chunk.
void sync_world_entity_trackers_on_move(const TrackingContext& ctx, const std::string& world,
                                        types::EntityId id, std::int32_t chunk_x,
                                        std::int32_t chunk_z,
                                        std::span<const PlayClientbound> packets);

// After the entities were removed from their registries.
void broadcast_despawn_world_entities(const TrackingContext& ctx, const std::string& world,
                                      std::span<const types::EntityId> ids);

// Sends the viewer the `missed_kind` state of the world entity it lost, as
// the entity now stands; gives the kinds still to be sent. Caller holds
// viewer.tracking_lock and has seen the viewer track the entity.
std::uint16_t resend_world_entity_state(const TrackingContext& ctx, ConnectedPlayer& viewer,
                                        types::EntityId id, std::uint16_t kinds);

}  // namespace orvane::server
