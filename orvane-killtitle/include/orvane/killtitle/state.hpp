// The kill-title store: every player's kill count (online players from a
// cache, everyone in a capped persisted map), the tab-list bookkeeping, the
// queue of freshly joined players, and the JSON file the counts live in,
// written by a background writer thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "orvane/common/background_writer.hpp"
#include "orvane/common/lock_order.hpp"
#include "orvane/common/sharded_map.hpp"
#include "orvane/common/uuid.hpp"
#include "orvane/killtitle/lock_ranks.hpp"

namespace orvane::killtitle {

using common::Uuid;

enum class KillTitleTier : std::uint8_t { Recruit = 0, Fighter = 1, Elite = 2, Warlord = 3 };

KillTitleTier tier_for_kills(std::uint64_t kills);
// "Recruit" ... "Warlord"; none for any other text.
std::optional<KillTitleTier> tier_from_name(std::string_view name);

struct PersistedKillEntry {
    std::uint64_t kills = 0;
    std::uint64_t updated_seq = 0;
    friend bool operator==(const PersistedKillEntry&, const PersistedKillEntry&) = default;
};

struct SeededUuidHash {
    std::uint64_t seed;
    SeededUuidHash();
    std::size_t operator()(const Uuid& id) const;
};

using PersistedKills = std::unordered_map<Uuid, PersistedKillEntry, SeededUuidHash>;

struct PendingJoinQueue {
    std::deque<Uuid> queue;  // join order; may hold stale entries and repeats
    std::unordered_set<Uuid, SeededUuidHash> members;

    // Rebuilds `queue` from its live first occurrences once stale entries
    // outnumber live ones by the margin.
    void compact_if_needed();
};

// The kill file's reader and writer. The reader refuses anything but one
// object of UUID names and non-negative integers; the error text is the
// one the store logs.
std::expected<std::vector<std::pair<Uuid, std::uint64_t>>, std::string> parse_kill_file(
    std::string_view bytes);
// Sorted by UUID, entries with 0 kills left out; "{}" when empty.
std::string format_kill_file(std::vector<std::pair<Uuid, std::uint64_t>> entries);

// Shrinks `map` below `cap` when it is over it, removing offline players with
// the fewest kills and oldest touches first; `protect` is never removed.
void prune_persisted_locked(PersistedKills& map,
                            const common::ShardedMap<Uuid, std::uint64_t>& cached, std::size_t cap,
                            std::optional<Uuid> protect);

class KillTitleState : public std::enable_shared_from_this<KillTitleState> {
public:
    static std::shared_ptr<KillTitleState> with_max_persisted_entries(std::filesystem::path path,
                                                                      std::size_t cap);
    KillTitleState(std::filesystem::path path, std::size_t cap);
    ~KillTitleState();
    KillTitleState(const KillTitleState&) = delete;
    KillTitleState& operator=(const KillTitleState&) = delete;

    void load_from_disk();
    std::uint64_t get_kills(const Uuid& player) const;
    KillTitleTier get_tier(const Uuid& player) const;
    bool is_dirty() const;
    std::uint64_t load_player_into_cache(const Uuid& player);
    void drop_player_from_cache(const Uuid& player);
    // One more kill for the player; returns the count before and after.
    std::pair<std::uint64_t, std::uint64_t> record_kill(const Uuid& killer);

    void flush_if_dirty();
    void request_async_flush();
    void start_background_flusher();
    void stop_background_flusher_and_flush();
    bool flusher_running() const { return writer_.running(); }
    bool write_protected() const { return write_protected_.load(); }

    void enqueue_pending_join(const Uuid& player);
    bool is_pending_join(const Uuid& player) const;
    void remove_pending_join(const Uuid& player);
    std::unordered_set<Uuid, SeededUuidHash> pending_members() const;
    // One drain step: up to `limit` players taken from the front of the queue,
    // and whether players are still pending afterwards (their set when so).
    struct DrainTake {
        std::vector<Uuid> batch;
        std::optional<std::unordered_set<Uuid, SeededUuidHash>> still_pending;
    };
    DrainTake take_pending_batch(std::size_t limit);
    bool pending_empty() const;
    void clear_pending();

    void mark_viewer_unsynced(const Uuid& player);
    void clear_applied_for_player(const Uuid& player);

    std::size_t persisted_size() const;
    std::optional<PersistedKillEntry> persisted_entry(const Uuid& player) const;
    const std::filesystem::path& data_path() const { return data_path_; }

    common::ShardedMap<Uuid, std::uint64_t> cached_kills;
    common::ShardedMap<Uuid, KillTitleTier> applied_tiers;
    common::ShardedSet<Uuid> synced_viewers;
    std::atomic<bool> join_drain_scheduled{false};
    std::atomic<bool> world_resync_scheduled{false};
    std::atomic<bool> game_end_resync_scheduled{false};

private:
    void mark_changed();

    std::filesystem::path data_path_;
    std::size_t max_persisted_entries_;
    std::atomic<std::uint64_t> next_update_seq_{0};
    mutable common::RankedSharedMutex persisted_mutex_{ranks::persisted};
    PersistedKills persisted_ ORVANE_GUARDED_BY(persisted_mutex_);
    mutable common::RankedMutex pending_mutex_{ranks::pending_joins};
    PendingJoinQueue pending_ ORVANE_GUARDED_BY(pending_mutex_);
    std::atomic<std::uint64_t> change_seq_{0};
    std::atomic<std::uint64_t> saved_seq_{0};
    common::RankedMutex kill_mutex_{ranks::kill};
    common::RankedMutex save_mutex_{ranks::save};
    std::atomic<bool> write_protected_{false};
    std::atomic<bool> dirty_{false};
    // Last: it stops before what its writes read goes.
    common::BackgroundWriter writer_;
};

}  // namespace orvane::killtitle
