// The encoded-chunk cache: a sharded map from (world, instance, position,
// protocol, threshold) to the frames of one revision, with rotating eviction.
#include "orvane/server/chunks/wire_cache.hpp"

#include <functional>

namespace orvane::server {

// Keeps encoded frames by key and, apart from get, which returns an entry whatever its revision,
// answers only for the revision asked. The hash runs the fields through one mixing step in a fixed
// order, so swapped chunk coordinates normally hash differently. insert makes room before it adds,
// and both removals go by world name across instances, protocols and thresholds.
std::size_t ChunkWireCacheKeyHash::operator()(const ChunkWireCacheKey& k) const noexcept {
    std::uint64_t h = std::hash<std::string>{}(k.world_name);
    const auto mix = [&h](std::uint64_t v) {
        h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
    };
    mix(k.world_instance_id);
    mix(static_cast<std::uint32_t>(k.chunk_x));
    mix(static_cast<std::uint32_t>(k.chunk_z));
    mix(static_cast<std::uint32_t>(k.protocol_version));
    mix(static_cast<std::uint32_t>(k.compression_threshold));
    return static_cast<std::size_t>(h);
}

ChunkWireCache::ChunkWireCache(std::size_t capacity)
    : capacity_(capacity < kMinCapacity ? kMinCapacity : capacity) {}

void ChunkWireCache::insert(ChunkWireCacheKey key, std::uint64_t revision, ChunkWireFrames frames) {
    const std::size_t count = entries_.size();
    // Replacing a key that is already present does not grow the map, so it evicts nothing.
    if (count >= capacity_ && !entries_.contains(key)) {
        const std::size_t n = capacity_ / 4 == 0 ? 1 : capacity_ / 4;
        // Each eviction moves the cursor on by n, so the next one starts further along instead of
        // hitting the same indices. At capacity and count 1000, the first takes indices 0 to 249
        // and the second starts at 250.
        const std::size_t start =
            evict_cursor_.fetch_add(n, std::memory_order_relaxed) % (count == 0 ? 1 : count);
        std::vector<ChunkWireCacheKey> victims;
        victims.reserve(n);
        std::size_t index = 0;
        entries_.for_each([&](const ChunkWireCacheKey& k, const ChunkWireCacheEntry&) {
            if (index++ >= start && victims.size() < n) victims.push_back(k);
        });
        if (victims.size() < n) {
            // Wrap around: the walk ended before n keys were taken.
            std::size_t missing = n - victims.size();
            // At capacity and count 1002, n is 250 and a cursor of 1000 gives start 1000: the
            // first walk takes 2 keys, this one indices 0 to 247. Stopping at start avoids taking
            // the keys of the first walk again.
            std::size_t seen = 0;
            entries_.for_each([&](const ChunkWireCacheKey& k, const ChunkWireCacheEntry&) {
                if (missing == 0 || seen++ >= start) return;
                victims.push_back(k);
                --missing;
            });
        }
        // Erased after the walks, so the map is not changed while it is being visited.
        for (const auto& k : victims) entries_.erase(k);
    }
    entries_.insert_or_assign(std::move(key), ChunkWireCacheEntry{revision, std::move(frames)});
}

std::optional<ChunkWireCacheEntry> ChunkWireCache::get(const ChunkWireCacheKey& key) const {
    return entries_.get(key);
}

// Null stands for a missing entry and for one of another revision alike.
ChunkWireFrames ChunkWireCache::get_if_revision(const ChunkWireCacheKey& key,
                                                std::uint64_t revision) const {
    ChunkWireFrames out;
    entries_.with_value_shared(key, [&](const ChunkWireCacheEntry& e) {
        if (e.revision == revision) out = e.frames;
    });
    return out;
}

// An entry of the right revision whose frames are null does not count.
bool ChunkWireCache::has_revision(const ChunkWireCacheKey& key, std::uint64_t revision) const {
    bool out = false;
    entries_.with_value_shared(
        key, [&](const ChunkWireCacheEntry& e) { out = e.revision == revision && e.frames; });
    return out;
}

void ChunkWireCache::remove_chunks(std::string_view world_name,
                                   const std::unordered_set<types::ChunkPos>& positions) {
    if (positions.empty()) return;
    entries_.remove_if([&](const ChunkWireCacheKey& k, ChunkWireCacheEntry&) {
        return k.world_name == world_name &&
               positions.contains(types::ChunkPos{k.chunk_x, k.chunk_z});
    });
}

void ChunkWireCache::invalidate_world(std::string_view world_name) {
    entries_.remove_if([&](const ChunkWireCacheKey& k, ChunkWireCacheEntry&) {
        return k.world_name == world_name;
    });
}

}  // namespace orvane::server
