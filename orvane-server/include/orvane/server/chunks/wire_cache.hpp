// The server-wide encoded-chunk cache and the encoder of one chunk column into
// ready-made wire frames for one protocol version and compression threshold.
// Entries carry the chunk revision they were made from; a changed chunk has a
// new revision, so stale entries are never matched and need no invalidation.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "orvane/common/sharded_map.hpp"
#include "orvane/protocol/codec.hpp"
#include "orvane/protocol/packets/play_clientbound.hpp"
#include "orvane/types/position.hpp"
#include "orvane/world/chunk.hpp"

namespace orvane::world {
class World;
}

namespace orvane::server {

// Complete frames (no encryption) of one chunk column in sending order.
// Immutable once built; every holder keeps a reference, never a copy.
struct ChunkFrameList : std::vector<protocol::SharedBytes> {
    using std::vector<protocol::SharedBytes>::vector;
    // The chunk revision the frames show (0: an empty-void column): a chunk
    // whose revision moved on since holds changes the frames lack.
    std::uint64_t revision = 0;
};
using ChunkWireFrames = std::shared_ptr<const ChunkFrameList>;

struct ChunkWireCacheKey {
    std::string world_name;
    std::uint64_t world_instance_id = 0;
    std::int32_t chunk_x = 0;
    std::int32_t chunk_z = 0;
    std::int32_t protocol_version = 0;
    // Every negative threshold (compression off) is stored as -1.
    std::int32_t compression_threshold = -1;

    static ChunkWireCacheKey make(std::string world_name, std::uint64_t instance_id, std::int32_t x,
                                  std::int32_t z, std::int32_t protocol, std::int32_t threshold) {
        return ChunkWireCacheKey{std::move(world_name),         instance_id, x, z, protocol,
                                 threshold < 0 ? -1 : threshold};
    }
    friend bool operator==(const ChunkWireCacheKey&, const ChunkWireCacheKey&) = default;
};

struct ChunkWireCacheKeyHash {
    std::size_t operator()(const ChunkWireCacheKey& k) const noexcept;
};

struct ChunkWireCacheEntry {
    // 0 marks an empty-void column: no real chunk ever has revision 0.
    std::uint64_t revision = 0;
    ChunkWireFrames frames;
};

class ChunkWireCache {
public:
    static constexpr std::size_t kMinCapacity = 64;

    // The capacity is at least 64.
    explicit ChunkWireCache(std::size_t capacity);
    ChunkWireCache(const ChunkWireCache&) = delete;
    ChunkWireCache& operator=(const ChunkWireCache&) = delete;

    std::size_t capacity() const { return capacity_; }

    // Inserts or replaces; a new key meeting a full cache first evicts a
    // quarter of the capacity, starting at a rotating cursor.
    void insert(ChunkWireCacheKey key, std::uint64_t revision, ChunkWireFrames frames);
    std::optional<ChunkWireCacheEntry> get(const ChunkWireCacheKey& key) const;
    // The frames when the entry exists and was made from exactly this revision.
    ChunkWireFrames get_if_revision(const ChunkWireCacheKey& key, std::uint64_t revision) const;
    // Whether get_if_revision would give frames, without taking a count on them.
    bool has_revision(const ChunkWireCacheKey& key, std::uint64_t revision) const;

    // Every entry of the world name at those positions, for every instance,
    // protocol and threshold. An empty set does nothing.
    void remove_chunks(std::string_view world_name,
                       const std::unordered_set<types::ChunkPos>& positions);
    // Every entry of the world name, whatever its instance id.
    void invalidate_world(std::string_view world_name);

    std::size_t len() const { return entries_.size(); }
    bool is_empty() const { return len() == 0; }

private:
    common::ShardedMap<ChunkWireCacheKey, ChunkWireCacheEntry, ChunkWireCacheKeyHash> entries_;
    const std::size_t capacity_;
    std::atomic<std::size_t> evict_cursor_{0};
};

// What the encoder gives back. `storage_failed` is set when the chunk could not
// be read from storage: the caller must not show the client an empty column
// for it and should try again later.
struct ChunkEncodeOutcome {
    ChunkWireFrames frames;  // null: nothing to send now
    bool storage_failed = false;
};

// The encoder; fills the cache. Runs on any thread, holds no cache lock while encoding.
ChunkEncodeOutcome encode_chunk_wire_frames_detailed(std::string_view world_name,
                                                     world::World& world, ChunkWireCache& cache,
                                                     std::int32_t chunk_x, std::int32_t chunk_z,
                                                     std::int32_t protocol, std::int32_t threshold);
// The same, none when nothing can be sent now (including a storage failure).
std::optional<ChunkWireFrames> encode_chunk_wire_frames_impl(
    std::string_view world_name, world::World& world, ChunkWireCache& cache, std::int32_t chunk_x,
    std::int32_t chunk_z, std::int32_t protocol, std::int32_t threshold);
// For pool jobs that carry their own shared world and cache.
ChunkEncodeOutcome encode_chunk_wire_frames_standalone(const std::string& world_name,
                                                       const std::shared_ptr<world::World>& world,
                                                       const std::shared_ptr<ChunkWireCache>& cache,
                                                       std::int32_t chunk_x, std::int32_t chunk_z,
                                                       std::int32_t protocol,
                                                       std::int32_t threshold);

// Cache only, never encodes: the entry for the chunk's current revision, or for
// revision 0 when the chunk is not in memory in a world that cannot load it.
std::optional<ChunkWireFrames> try_get_cached_chunk_wire_frames(
    const ChunkWireCache& cache, std::string_view world_name, world::World& world,
    std::int32_t chunk_x, std::int32_t chunk_z, std::int32_t protocol, std::int32_t threshold);
// Whether that lookup would hit. Asked of chunks most players near the spawn
// share, so the frames' shared count is left alone.
bool has_cached_chunk_wire_frames(const ChunkWireCache& cache, std::string_view world_name,
                                  world::World& world, std::int32_t chunk_x, std::int32_t chunk_z,
                                  std::int32_t protocol, std::int32_t threshold);

// Frames a cache lookup gave, with the world instance they were looked up in.
struct HeldChunkFrames {
    ChunkWireFrames frames;
    std::uint64_t world_instance_id = 0;
};
// What held frames show, read without a count on them (the frames never change).
struct HeldChunkRevision {
    std::uint64_t revision = 0;
    std::uint64_t world_instance_id = 0;
    bool sendable = false;  // frames there are, and not an empty list

    static HeldChunkRevision of(const HeldChunkFrames& held) {
        if (!held.frames || held.frames->empty()) return {};
        return {held.frames->revision, held.world_instance_id, true};
    }
};
// Whether a lookup of the cache now would hit the same frames' revision: what
// try_get_cached_chunk_wire_frames matches, without asking the cache.
bool held_chunk_frames_current(world::World& world, std::int32_t chunk_x, std::int32_t chunk_z,
                               const HeldChunkRevision& held);
inline bool held_chunk_frames_current(world::World& world, std::int32_t chunk_x,
                                      std::int32_t chunk_z, const HeldChunkFrames& held) {
    return held_chunk_frames_current(world, chunk_x, chunk_z, HeldChunkRevision::of(held));
}

// The native chunk packet: with block entities the variant that carries them.
protocol::packets::PlayClientbound chunk_data_packet_for(
    std::int32_t chunk_x, std::int32_t chunk_z, std::uint16_t bitmask,
    std::vector<std::uint8_t> payload, const std::vector<world::ChunkBlockEntity>& block_entities);

}  // namespace orvane::server
