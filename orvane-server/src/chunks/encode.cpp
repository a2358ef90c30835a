// Encoding of one chunk column into pre-framed packets for one protocol and
// compression threshold, through the encoded-chunk cache.
#include <mutex>
#include <shared_mutex>

#include "orvane/common/log.hpp"
#include "orvane/protocol/writer.hpp"
#include "orvane/server/chunks/wire_cache.hpp"
#include "orvane/server/network/translator.hpp"
#include "orvane/world/world.hpp"

namespace orvane::server {
namespace {

namespace cb = protocol::packets::play::clientbound;

// Frames every (id, payload) pair; none on the first framing error.
ChunkWireFrames frame_all(std::int32_t threshold, const protocol::multiversion::PacketList& packets,
                          std::uint64_t revision) {
    auto frames = std::make_shared<ChunkFrameList>();
    // Lets a sender compare the chunk's present revision with the one these frames show, as
    // chunk_changed_since_encoded does.
    frames->revision = revision;
    frames->reserve(packets.size());
    for (const auto& p : packets) {
        auto framed = protocol::try_preframe_packet(threshold, p.id, p.payload);
        // The frames already built are dropped too, so a caller never gets part of a column.
        if (!framed) return nullptr;
        frames->push_back(std::move(*framed));
    }
    return frames;
}

// One packet can translate into several (id, payload) pairs. A null result means that either the
// translation or the framing failed.
ChunkWireFrames encode_packet(network::VersionTranslator& translator, std::int32_t threshold,
                              const protocol::packets::PlayClientbound& packet,
                              std::uint64_t revision) {
    auto pairs = translator.encode_play_clientbound(packet);
    if (!pairs) return nullptr;
    return frame_all(threshold, *pairs, revision);
}

// An empty column: one air section and biome 1, with sky light in the overworld.
ChunkWireFrames build_empty_void_frames(world::World& world, std::int32_t x, std::int32_t z,
                                        std::int32_t protocol, std::int32_t threshold) {
    const types::Dimension d = world.dimension();
    world::ChunkPayload payload =
        world::empty_void_chunk_payload_1_8_9(d == types::Dimension::Overworld);
    // The translator is made for this one column, so the dimension set below cannot leak into
    // another encode.
    network::VersionTranslator translator(protocol);
    if (d != types::Dimension::Overworld) {
        (void)translator.encode_play_clientbound(
            cb::Respawn{d, world.difficulty(), types::GameMode::Survival, "default"});
    }
    // Revision 0 marks the frames of an empty column, the same number the cache lookups use for a
    // chunk that is not in memory.
    return encode_packet(
        translator, threshold,
        cb::ChunkData{x, z, true, payload.primary_bit_mask, std::move(payload.data)}, 0);
}

// A chunk that is in memory (or was a moment ago).
ChunkEncodeOutcome encode_full(std::string_view /*world_name*/, world::World& world,
                               ChunkWireCache& cache, const ChunkWireCacheKey& key, std::int32_t x,
                               std::int32_t z, std::int32_t protocol) {
    // Read before the contents, so that the check ahead of the cache insert can notice a change
    // made in between.
    const std::optional<std::uint64_t> r = world.get_chunk_revision(x, z);
    if (r) {
        if (auto hit = cache.get_if_revision(key, *r)) return {std::move(hit), false};
    }
    const types::Dimension d = world.dimension();
    const bool sky = d == types::Dimension::Overworld;
    // Read through the fallible path: a failed load must never become an empty column.
    auto cell = world.get_or_load_chunk_if_present(x, z);
    if (!cell) {
        world.report_chunk_failure(x, z, cell.error(), "Anvil 区块探测失败，跳过空虚空缓存");
        // The true flag goes with a failed load or probe; returns that carry frames set it to
        // false.
        return {nullptr, true};
    }
    // No error but a null cell means that there is no such chunk, so the client gets an empty
    // column. It is not cached on this path.
    if (!*cell)
        return {build_empty_void_frames(world, x, z, protocol, key.compression_threshold), false};
    world::ChunkPayload payload;
    std::vector<world::ChunkBlockEntity> block_entities;
    std::uint64_t shown = 0;
    {
        // Blocks, block entities and revision are copied under one lock so that they describe the
        // same moment. Translation and framing, the longer work, run after it is released.
        std::shared_lock lock((*cell)->lock);
        (*cell)->chunk.refresh_access();
        payload = (*cell)->chunk.encode_1_8_9_chunk_data(true, sky);
        block_entities = (*cell)->chunk.block_entities;
        shown = (*cell)->chunk.shared_revision();
    }
    // Nothing to send: the outcome has no frames, yet no failure is reported.
    if (payload.primary_bit_mask == 0 && payload.data.empty()) return {};
    const auto packet = chunk_data_packet_for(x, z, payload.primary_bit_mask,
                                              std::move(payload.data), block_entities);
    network::VersionTranslator translator(protocol);
    if (d != types::Dimension::Overworld) {
        // Tells a translator which dimension's chunk format to produce; the respawn itself is never
        // sent.
        (void)translator.encode_play_clientbound(
            cb::Respawn{d, world.difficulty(), types::GameMode::Survival, "default"});
    }
    // Stamped with the revision read under the lock, not with the earlier one, which may be out of
    // date by now.
    ChunkWireFrames frames = encode_packet(translator, key.compression_threshold, packet, shown);
    if (!frames) return {};
    // Cached only if the revision is the same before and after the encode. If it was 7 at the
    // start and is 8 now, the frames may show either state: they are still returned, but storing
    // them under 7 could serve wrong contents. A chunk that had no revision at the start is not
    // cached either.
    if (r && world.get_chunk_revision(x, z) == r) cache.insert(key, *r, frames);
    return {std::move(frames), false};
}

}  // namespace

// Builds a full-column packet, choosing the variant by whether there are block entities. The
// payload is moved into the packet, while the block entities are copied from the caller's list.
protocol::packets::PlayClientbound chunk_data_packet_for(
    std::int32_t chunk_x, std::int32_t chunk_z, std::uint16_t bitmask,
    std::vector<std::uint8_t> payload, const std::vector<world::ChunkBlockEntity>& block_entities) {
    if (block_entities.empty())
        return cb::ChunkData{chunk_x, chunk_z, true, bitmask, std::move(payload)};
    cb::ChunkDataWithBlockEntities p{chunk_x, chunk_z, true, bitmask, std::move(payload), {}};
    p.block_entities.reserve(block_entities.size());
    for (const auto& be : block_entities)
        p.block_entities.push_back({be.id, be.nbt, be.x, be.y, be.z});
    return p;
}

// Tries the cheapest answer first: the chunk in memory, then a column known to be empty, then a
// probe. Only when the probe succeeds and the chunk still has no revision is an empty column
// looked up or built.
ChunkEncodeOutcome encode_chunk_wire_frames_detailed(std::string_view world_name,
                                                     world::World& world, ChunkWireCache& cache,
                                                     std::int32_t x, std::int32_t z,
                                                     std::int32_t protocol,
                                                     std::int32_t threshold) {
    const auto key = ChunkWireCacheKey::make(std::string(world_name), world.instance_id(), x, z,
                                             protocol, threshold);
    if (auto r = world.get_chunk_revision(x, z)) {
        if (auto hit = cache.get_if_revision(key, *r)) return {std::move(hit), false};
        return encode_full(world_name, world, cache, key, x, z, protocol);
    }
    const bool storage_less = world.is_read_only() || !world.storage().has_value();
    // Remembers that the revision 0 entry was already looked up and missed, so that it is not
    // asked for again after the probe.
    bool consulted = false;
    // Known empty: nothing to load, generate or probe.
    if (storage_less && world.generator()->is_empty_void() && !world.is_chunk_loaded(x, z) &&
        world.is_chunk_loaded_or_empty(x, z)) {
        consulted = true;
        if (auto hit = cache.get_if_revision(key, 0)) return {std::move(hit), false};
    }
    // Has to come before the revision 0 lookup below: where there is storage, an absent chunk may
    // still exist there, and a cached empty column would hide it.
    auto probe = world.probe_chunk_for_wire(x, z);
    if (!probe) {
        world.report_chunk_failure(x, z, probe.error(), "Anvil 区块探测失败，跳过空虚空缓存");
        return {nullptr, true};
    }
    // The chunk may have come into memory since the first check; its real contents then win over
    // an empty column.
    if (world.get_chunk_revision(x, z))
        return encode_full(world_name, world, cache, key, x, z, protocol);
    if (!consulted) {
        if (auto hit = cache.get_if_revision(key, 0)) return {std::move(hit), false};
    }
    ChunkWireFrames frames =
        build_empty_void_frames(world, x, z, protocol, key.compression_threshold);
    if (!frames) return {};
    // Stored under 0, the entry stops matching once the chunk is in memory: at revision 5, for
    // example, lookups ask for 5.
    cache.insert(key, 0, frames);
    return {std::move(frames), false};
}

// Drops the failure flag: callers see nullopt both for a failed load and for a column with nothing
// to send. A returned value is never null.
std::optional<ChunkWireFrames> encode_chunk_wire_frames_impl(std::string_view world_name,
                                                             world::World& world,
                                                             ChunkWireCache& cache, std::int32_t x,
                                                             std::int32_t z, std::int32_t protocol,
                                                             std::int32_t threshold) {
    auto out =
        encode_chunk_wire_frames_detailed(world_name, world, cache, x, z, protocol, threshold);
    if (!out.frames) return std::nullopt;
    return std::move(out.frames);
}

ChunkEncodeOutcome encode_chunk_wire_frames_standalone(const std::string& world_name,
                                                       const std::shared_ptr<world::World>& world,
                                                       const std::shared_ptr<ChunkWireCache>& cache,
                                                       std::int32_t x, std::int32_t z,
                                                       std::int32_t protocol,
                                                       std::int32_t threshold) {
    // A missing world or cache yields an outcome without frames instead of a dereference of null.
    if (!world || !cache) return {};
    return encode_chunk_wire_frames_detailed(world_name, *world, *cache, x, z, protocol, threshold);
}

// Only looks: it never loads, probes or encodes, so a miss is cheap.
std::optional<ChunkWireFrames> try_get_cached_chunk_wire_frames(
    const ChunkWireCache& cache, std::string_view world_name, world::World& world, std::int32_t x,
    std::int32_t z, std::int32_t protocol, std::int32_t threshold) {
    const auto key = ChunkWireCacheKey::make(std::string(world_name), world.instance_id(), x, z,
                                             protocol, threshold);
    ChunkWireFrames hit;
    if (auto r = world.get_chunk_revision(x, z)) {
        hit = cache.get_if_revision(key, *r);
    } else if (world.is_read_only() || !world.storage().has_value()) {
        // Revision 0 is asked for only when the world is read-only or has no storage. Otherwise an
        // absent chunk might be waiting in storage, and the answer is a miss.
        hit = cache.get_if_revision(key, 0);
    }
    if (!hit) return std::nullopt;
    return hit;
}

// Follows the same revision rules as try_get_cached_chunk_wire_frames but hands out no frames; the
// two must change together.
bool has_cached_chunk_wire_frames(const ChunkWireCache& cache, std::string_view world_name,
                                  world::World& world, std::int32_t x, std::int32_t z,
                                  std::int32_t protocol, std::int32_t threshold) {
    const auto key = ChunkWireCacheKey::make(std::string(world_name), world.instance_id(), x, z,
                                             protocol, threshold);
    if (auto r = world.get_chunk_revision(x, z)) return cache.has_revision(key, *r);
    if (world.is_read_only() || !world.storage().has_value()) return cache.has_revision(key, 0);
    return false;
}

// Decides without the cache whether frames a stream already holds may still be sent; flush_one
// falls back to a cache lookup when they may not.
bool held_chunk_frames_current(world::World& world, std::int32_t x, std::int32_t z,
                               const HeldChunkRevision& held) {
    // Revisions are comparable only within one world instance, so equal numbers from another
    // instance prove nothing.
    if (!held.sendable || held.world_instance_id != world.instance_id()) return false;
    // The cache stores an entry under the revision its frames show.
    if (auto r = world.get_chunk_revision(x, z)) return held.revision == *r;
    // Held frames at revision 0 are the empty column and stay current while the chunk is absent.
    // Frames held at revision 4 are refused once the chunk has left memory.
    if (world.is_read_only() || !world.storage().has_value()) return held.revision == 0;
    return false;
}

}  // namespace orvane::server
