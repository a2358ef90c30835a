// Short-lived records of recent block places and breaks per world, so that a
// client that briefly sees another world than the server is not flagged.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "orvane/anticheat/lock_ranks.hpp"
#include "orvane/common/sharded_map.hpp"
#include "orvane/common/uuid.hpp"
#include "orvane/types/position.hpp"

namespace orvane::anticheat {

struct BreakRecord {
    std::uint16_t state = 0;  // the block before the break
    std::uint64_t at_ms = 0;
    std::optional<common::Uuid> breaker;
};

template <class V>
struct WorldShard {
    mutable common::RankedSharedMutex mutex{std::is_same_v<V, BreakRecord> ? ranks::recent_breaks
                                                                           : ranks::recent_places};
    std::unordered_map<types::BlockPos, V> entries;  // guarded by mutex
    // Set by the pruner as it removes the shard; a writer then fetches a new one.
    std::atomic<bool> retired{false};
};

inline constexpr std::uint64_t kRecentChangeLifeMs = 1500;
inline constexpr std::size_t kMaxShardEntries = 4096;
inline constexpr std::size_t kMaxEntriesPerCall = 512;
inline constexpr std::uint64_t kPruneIntervalMs = 500;
// How long after the end of the server's own read stall its backlog may
// still be read, each move of it made up to a records' life earlier.
inline constexpr std::uint64_t kStallBacklogReachMs = 3000;
// The oldest change a move read in the server's own stall backlog may not
// have heard of: the ping order bounds it, this caps it.
inline constexpr std::uint64_t kUnheardReachMs = 15000;

// One store per kind: places hold the place time, breaks a BreakRecord.
template <class V>
class RecentWorldStore {
public:
    using Shard = WorldShard<V>;

    std::shared_ptr<Shard> get_or_create_shard(std::string_view world);
    // None when nothing is recorded anywhere, or the world has no live shard.
    std::shared_ptr<Shard> world_shard(std::string_view world) const;
    // Writes up to 512 (position, value) pairs produced by `next`; returns nothing.
    template <class Fill>
    void write(std::string_view world, std::uint64_t now_ms, Fill&& fill);
    void maybe_prune(std::uint64_t now_ms);
    // Until `until_ms`, and for those made until then, records are kept as
    // long again as the stall's backlog reaches: moves the server read late
    // after its own stall may have been made while they were fresh, and the
    // stall is told only when it ends.
    void keep_longer_until(std::uint64_t until_ms);
    // Records made from `from_ms` on are kept up to the unheard reach: the
    // newest ping some player had answered went out before them, and moves
    // of its the server's own stall held back may be read long after.
    void keep_unheard_from(std::uint64_t from_ms) {
        keep_unheard_from_ms_.store(from_ms, std::memory_order_relaxed);
    }
    // Whether maybe_prune at `now_ms` would prune.
    bool prune_due(std::uint64_t now_ms) const;

    std::uint64_t total_entries() const { return total_entries_.load(); }

private:
    struct Keep {
        std::uint64_t longer_until_ms = 0;
        std::uint64_t unheard_from_ms = ~std::uint64_t{0};
    };
    static std::uint64_t time_of(const V& v);
    Keep keep() const;
    static bool expired(const Keep& keep, std::uint64_t now_ms, std::uint64_t at_ms);
    void adjust_total(std::size_t added, std::size_t removed);

    common::ShardedMap<std::string, std::shared_ptr<Shard>> shards_;
    std::atomic<std::uint64_t> total_entries_{0};
    std::atomic<std::uint64_t> last_prune_ms_{0};
    std::atomic<std::uint64_t> keep_longer_until_ms_{0};
    std::atomic<std::uint64_t> keep_unheard_from_ms_{~std::uint64_t{0}};
};

using RecentWorldPlaces = RecentWorldStore<std::uint64_t>;
using RecentWorldBreaks = RecentWorldStore<BreakRecord>;

// Records for the engine: positions placed, and broken blocks with the state they had.
void record_places(RecentWorldPlaces& store, std::string_view world,
                   std::span<const types::BlockPos> positions, std::uint64_t now_ms);
void record_breaks(RecentWorldBreaks& store, std::string_view world,
                   std::span<const std::pair<types::BlockPos, std::uint16_t>> blocks,
                   std::uint64_t now_ms, std::optional<common::Uuid> breaker);

extern template class RecentWorldStore<std::uint64_t>;
extern template class RecentWorldStore<BreakRecord>;

}  // namespace orvane::anticheat
