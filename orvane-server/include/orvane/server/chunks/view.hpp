// Chunk view changes: the square of chunk positions around a player, nearest
// first; the frames of the most urgent chunks right away; and the despawning
// of what stood in chunks that leave a viewer's view.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <asio/awaitable.hpp>

#include "orvane/server/chunks/services.hpp"
#include "orvane/server/chunks/stream.hpp"

namespace orvane::server {

// The (2r + 1)² positions around the centre, stably sorted by
// (dx² + dz², |dx|, |dz|); empty for a negative radius.
std::vector<types::ChunkPos> chunks_in_radius(std::int32_t centre_x, std::int32_t centre_z,
                                              std::int32_t radius);

// Whether the position is one of chunks_in_radius(centre, radius).
bool in_view_square(types::ChunkPos p, types::ChunkPos centre, std::int32_t radius);

// What re-centring a view changes: loaded chunks outside the square (sorted)
// and the square's chunks not loaded yet (nearest first).
struct ViewDelta {
    std::vector<types::ChunkPos> to_unload;
    std::vector<types::ChunkPos> to_load;
};
ViewDelta view_delta(const world::PlayerState& state, types::ChunkPos centre, std::int32_t radius);
// The same into `out`, emptied first: a caller that keeps it keeps its room.
void view_delta_into(const world::PlayerState& state, types::ChunkPos centre, std::int32_t radius,
                     ViewDelta& out);

struct ImmediateChunks {
    ChunkBatch immediate;
    std::vector<types::ChunkPos> deferred;
};

// The centre is encoded now; with a send budget only cached chunks among the
// first budget positions join it, the rest is deferred. Without a budget every
// chunk is encoded now and nothing is deferred.
ImmediateChunks prepare_immediate_chunks_for_transition(
    ChunkServices& services, const std::shared_ptr<world::World>& world, std::int32_t centre_x,
    std::int32_t centre_z, std::uint8_t view_distance, std::int32_t protocol,
    std::int32_t threshold);

// The login's first batch: cached chunks at once, the missing ones encoded on
// the chunk load pool (or on the caller's task when the pool cannot take them).
// Positions without frames are left out; the order of the input is kept.
asio::awaitable<ChunkBatch> get_or_encode_chunks_async(
    ChunkServices& services, std::string world_name, std::shared_ptr<world::World> world,
    std::vector<types::ChunkPos> positions, std::int32_t protocol, std::int32_t threshold);

// Destroys for this viewer the players and world entities that leave its view
// with these chunks (or that no longer exist), in one packet. The chunks
// are best given sorted, as view_delta gives them.
void despawn_entities_in_unloading_chunks(ChunkServices& services,
                                          const std::shared_ptr<ConnectedPlayer>& viewer,
                                          const std::string& world_name,
                                          const std::vector<types::ChunkPos>& unloading_chunks);

}  // namespace orvane::server
